#pragma once
// The down-sample managers of the input kinds: each names its kind folder in
// the WorkSpace, makes the reader of its files and says whether a copy older
// than its source is stale (page buffers of a RIP are rewritten in place, so
// their dates say nothing; their copies are checked by identity only).

#include <memory>

#include "roam/DownSampleManager.h"

enum class DownSampleKind { kRIP, kTIFF, kLEN, kPDI, kRAS };

class CRIPDownSampleManager final : public CDownSampleManager {
 public:
  using CDownSampleManager::CDownSampleManager;
  ~CRIPDownSampleManager() override { ReleaseCacheFiles(); }
  std::unique_ptr<CPageBuffer> CreatePageBuffer() const override;
  const char* KindFolderName() const override { return "VTPGB"; }
  bool CachedFileMustBeNewer() const override { return false; }
};

class CTIFFDownSampleManager final : public CDownSampleManager {
 public:
  using CDownSampleManager::CDownSampleManager;
  ~CTIFFDownSampleManager() override { ReleaseCacheFiles(); }
  std::unique_ptr<CPageBuffer> CreatePageBuffer() const override;
  const char* KindFolderName() const override { return "VTTIFF"; }
  bool CachedFileMustBeNewer() const override { return true; }
};

class CLENDownSampleManager final : public CDownSampleManager {
 public:
  using CDownSampleManager::CDownSampleManager;
  ~CLENDownSampleManager() override { ReleaseCacheFiles(); }
  std::unique_ptr<CPageBuffer> CreatePageBuffer() const override;
  const char* KindFolderName() const override { return "VTLEN"; }
  bool CachedFileMustBeNewer() const override { return true; }
};

class CPDIDownSampleManager final : public CDownSampleManager {
 public:
  using CDownSampleManager::CDownSampleManager;
  ~CPDIDownSampleManager() override { ReleaseCacheFiles(); }
  bool KeepsSourceExtension() const override { return true; }
  std::unique_ptr<CPageBuffer> CreatePageBuffer() const override;
  const char* KindFolderName() const override { return "VTPDI"; }
  bool CachedFileMustBeNewer() const override { return true; }
};

class CRASDownSampleManager final : public CDownSampleManager {
 public:
  using CDownSampleManager::CDownSampleManager;
  ~CRASDownSampleManager() override { ReleaseCacheFiles(); }
  std::unique_ptr<CPageBuffer> CreatePageBuffer() const override;
  const char* KindFolderName() const override { return "VTRAS"; }
  bool CachedFileMustBeNewer() const override { return true; }
};

// A manager of the kind, for the job managers of each input kind.
std::unique_ptr<CDownSampleManager> NewDownSampleManager(DownSampleKind kind,
                                                         CWorkSpaceManager* workSpace);
