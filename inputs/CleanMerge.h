#pragma once
// The clean and merge engines: new separation files made band by band from
// one or several page files, in the format of their source.
//
// CCleanManager removes isolated pixels from a 1-bit separation: a pixel of
// the cleaned value survives only when one of its neighbours (eight, or
// four) has that value too. It keeps three rows and one output band in
// memory and works 32 pixels at a time.
//
// CMergeManager combines separations of one geometry into one: 1-bit
// separations by AND or OR, 8-bit separations by the smaller or larger
// value, chosen for each added separation from its image negation and the
// operation's polarity. The first separation's band memory is the
// accumulator.
//
// Both write to an output path (the temporary path of the operation) with
// the writer of their source's format; a run that did not finish deletes
// that file, never a source. The format classes (CRIPCleanManager ...
// CRASMergeManager) only choose the page file reader.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"

class CConnection;
class CCoreHelper;
class CWorkSpaceManager;

// The part both engines share: the sources, the output and its writer.
class CSeparationEngine {
 public:
  explicit CSeparationEngine(CWorkSpaceManager* workspace) : workspace_(workspace) {}
  // A run that did not finish (sources still listed) deletes the output.
  virtual ~CSeparationEngine();
  CSeparationEngine(const CSeparationEngine&) = delete;
  CSeparationEngine& operator=(const CSeparationEngine&) = delete;

  void SetOutput(CConnection* input, const std::string& outputPath,
                 const std::string& colorantName);

  // A new, unopened page buffer of the input's format.
  virtual std::unique_ptr<CPageBuffer> NewPageBuffer() const = 0;
  // The writer of the source's format on the output path: the source's
  // header with the colorant name (and the job name that names it).
  virtual bool OpenOutput(CConnection* input, const std::string& outputPath,
                          const std::string& colorantName, CPageBuffer& source);
  virtual bool WriteBand(int32_t band, const uint8_t* buffer, int32_t width, int32_t rows,
                         int32_t depth, int32_t packingUnit);
  virtual bool CloseOutput();

  // "Brochure (C)" with the colorant Magenta gives "Brochure (M)": true when
  // the name ends in a parenthesised colour after a blank and the new name
  // differs; `out` is written only then.
  static bool MakeSeparationJobName(const std::string& jobName, const std::string& colorantName,
                                    std::string& out);

  int32_t GetPageBufferCount() const { return static_cast<int32_t>(pageBuffers_.size()); }
  CWorkSpaceManager* GetWorkSpaceManager() const { return workspace_; }

 protected:
  // Opens a new page buffer on the path with the flags and appends it (it
  // stays listed when the open fails).
  bool OpenSource(const std::string& path, OpenFlags flags);
  CPageBuffer& Source(int32_t i) { return *pageBuffers_[static_cast<size_t>(i)]; }
  // The end of a run: the sources are closed and dropped, then the output
  // is closed; the result of closing it.
  bool FinishRun();

  // The row layout of the source and of the output: the two agree for the
  // pages the engines write (one channel in the row).
  struct Layout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bandHeight = 0;
    int32_t bands = 0;
    int32_t depth = 0;
    int32_t packingUnit = 0;
    int64_t rowBytes = 0;
    int32_t RowsInBand(int32_t band) const {
      return band == bands - 1 ? height - bandHeight * (bands - 1) : bandHeight;
    }
  };
  // False for pages whose stored rows are not the rows the writers take.
  static bool GetLayout(CPageBuffer& page, Layout& layout);

  CConnection* input_ = nullptr;
  std::string colorantName_;
  std::string outputPath_;

 private:
  CWorkSpaceManager* workspace_;
  std::vector<std::unique_ptr<CPageBuffer>> pageBuffers_;
  std::unique_ptr<CPageBufferWriter> writer_;
};

class CCleanManager : public CSeparationEngine {
 public:
  using CSeparationEngine::CSeparationEngine;

  std::string GetConfirmText() const;
  std::string GetErrorText() const;
  std::string GetCommandName() const;
  std::string GetProgressText() const;
  std::string GetDoneText() const;

  // Opens the separation to clean; "Memory exhaustion error" when memory
  // runs out, the page's own message when it cannot be opened.
  bool AddSeparation(const std::string& path);
  // Cleans the first separation into the output. Neighbourhood 1: eight
  // neighbours, otherwise four. Pages of another depth than 1 are refused.
  bool CleanSeparations(uint8_t polarity, int32_t neighbourhood, CCoreHelper* progress);
};

class CMergeManager : public CSeparationEngine {
 public:
  using CSeparationEngine::CSeparationEngine;

  // Opens the next separation. From the second on it must agree with the
  // first in header version, byte order, band table order, band height,
  // depth, packing unit, width and height; false (no message) otherwise.
  bool AddSeparation(const std::string& path);
  // Combines the separations band by band into the output.
  bool MergeSeparations(uint8_t polarity, CCoreHelper* progress);
};

// One clean and one merge class per input kind: they read the kind's page
// files and write results of the same format.
class CRIPCleanManager : public CCleanManager {
 public:
  using CCleanManager::CCleanManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CLENCleanManager : public CCleanManager {
 public:
  using CCleanManager::CCleanManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CPDICleanManager : public CCleanManager {
 public:
  using CCleanManager::CCleanManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CTIFFCleanManager : public CCleanManager {
 public:
  using CCleanManager::CCleanManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CRASCleanManager : public CCleanManager {
 public:
  using CCleanManager::CCleanManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CRIPMergeManager : public CMergeManager {
 public:
  using CMergeManager::CMergeManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CLENMergeManager : public CMergeManager {
 public:
  using CMergeManager::CMergeManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CPDIMergeManager : public CMergeManager {
 public:
  using CMergeManager::CMergeManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CTIFFMergeManager : public CMergeManager {
 public:
  using CMergeManager::CMergeManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
class CRASMergeManager : public CMergeManager {
 public:
  using CMergeManager::CMergeManager;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};
