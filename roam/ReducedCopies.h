#pragma once
// What the roam engine asks of the reduced copies of one page file: the
// factor list of the page, whether the copy of a factor is cached and ready,
// where it lies, and the start of its production. CWorkSpaceCopies serves it
// from the down-sample manager of the WorkSpace cache; tests serve it from
// fixtures.

#include <cstdint>
#include <memory>
#include <string>

class CDownSampleManager;
class CPageBuffer;

// A source file of reduced copies.
struct ReducedCopiesSource {
  std::string folder;    // HFS folder, ending in ":"
  std::string fileName;  // name within the folder
  uint64_t modDate = 0;  // UTC seconds since 1904
  int32_t levelOption = 1;
  int32_t optionParameter = 0;
  bool linearZoomSteps = false;
  int32_t viewWidth = 0;  // size limits of the smallest copy
  int32_t viewHeight = 0;
  int32_t connectionId = 0;
  int32_t jobId = 0;
  std::string workSpaceFolder;
};

enum class CopyLevelState : int32_t {
  kNone = 0,     // no valid cached copy
  kWriting = 2,  // cached, still being written
  kReady = 5,
};

class IReducedCopies {
 public:
  virtual ~IReducedCopies() = default;

  // Plans the factor list of the source; false when the source cannot be
  // read.
  virtual bool StartForFile(const ReducedCopiesSource& source) = 0;
  // The page buffer of the same file that the view shows (not owned).
  virtual void SetTwinPageBuffer(CPageBuffer* page) = 0;

  // Factor list: ascending, the first is 1.
  virtual int32_t GetFactorCount() const = 0;
  virtual int32_t GetFactor(int32_t index) const = 0;
  virtual bool IsLevelCached(int32_t index) = 0;
  virtual bool IsLevelReady(int32_t index) const = 0;
  virtual CopyLevelState GetLevelState(int32_t index) = 0;
  // HFS path of the copy of a factor index in the list.
  virtual std::string GetLevelPath(int32_t index) = 0;
  // Starts writing the copy of one factor index; false when it cannot be.
  virtual bool StartLevel(int32_t index) = 0;
  // Nothing is being written.
  virtual bool IsIdle() const = 0;
  // One slice of the production started (or its finish); false when
  // nothing is left to do.
  virtual bool ProcessSlice() = 0;
  virtual void Stop() = 0;
  virtual void ReleaseCacheFiles() = 0;

  virtual int32_t GetSourceWidth() const = 0;
  virtual int32_t GetSourceHeight() const = 0;
  virtual const std::string& GetSourceFolder() const = 0;
  virtual const std::string& GetSourceFileName() const = 0;
  // The down-sample manager behind the copies: its production states,
  // slices and settings.
  virtual CDownSampleManager& Manager() = 0;
};

// The reduced copies of one file in the WorkSpace cache, through its
// down-sample manager. Without a WorkSpace cache the manager plans the factor
// list and writes nothing, so levels beyond the drawable reductions are
// listed but never ready.
class CWorkSpaceCopies : public IReducedCopies {
 public:
  explicit CWorkSpaceCopies(std::unique_ptr<CDownSampleManager> manager);
  ~CWorkSpaceCopies() override;

  bool StartForFile(const ReducedCopiesSource& source) override;
  void SetTwinPageBuffer(CPageBuffer* page) override;
  int32_t GetFactorCount() const override;
  int32_t GetFactor(int32_t index) const override;
  bool IsLevelCached(int32_t index) override;
  bool IsLevelReady(int32_t index) const override;
  CopyLevelState GetLevelState(int32_t index) override;
  std::string GetLevelPath(int32_t index) override;
  bool StartLevel(int32_t index) override;
  bool IsIdle() const override;
  bool ProcessSlice() override;
  void Stop() override;
  void ReleaseCacheFiles() override;
  int32_t GetSourceWidth() const override;
  int32_t GetSourceHeight() const override;
  const std::string& GetSourceFolder() const override;
  const std::string& GetSourceFileName() const override;
  CDownSampleManager& Manager() override { return *manager_; }

 private:
  std::unique_ptr<CDownSampleManager> manager_;
};
