#pragma once
// What the roam engine asks of the reduced copies of one page file: the
// factor list of the page, whether the copy of a factor is cached and ready,
// where it lies, and the start of its production. The down-sample manager
// of the WorkSpace cache implements it; CDrawnLevelsOnly stands in where no
// cache is kept: it plans the same factor list and caches nothing, so the
// levels it lists beyond the drawable reductions are never ready.

#include <cstdint>
#include <string>
#include <vector>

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
  virtual void Stop() = 0;
  virtual void ReleaseCacheFiles() = 0;

  virtual int32_t GetSourceWidth() const = 0;
  virtual int32_t GetSourceHeight() const = 0;
  virtual const std::string& GetSourceFolder() const = 0;
  virtual const std::string& GetSourceFileName() const = 0;
};

// The factor list of a page: 1, then the factor-2 chain down to the first
// level whose sides are both below 512 (the smallest copy); with linear zoom
// steps also the chains that start with 3, 5 and 7, as far as their levels
// are not smaller than the smallest copy.
std::vector<int32_t> PlanFactorList(int32_t width, int32_t height, bool linearZoomSteps);

// Reduced copies where no cache is kept: the factor list of the page,
// factors up to 4 ready (they are drawn while rendering), nothing cached.
class CDrawnLevelsOnly : public IReducedCopies {
 public:
  bool StartForFile(const ReducedCopiesSource& source) override;
  void SetTwinPageBuffer(CPageBuffer* page) override { twin_ = page; }
  int32_t GetFactorCount() const override { return static_cast<int32_t>(factors_.size()); }
  int32_t GetFactor(int32_t index) const override;
  bool IsLevelCached(int32_t) override { return false; }
  bool IsLevelReady(int32_t index) const override;
  CopyLevelState GetLevelState(int32_t) override { return CopyLevelState::kNone; }
  std::string GetLevelPath(int32_t) override { return {}; }
  bool StartLevel(int32_t) override { return false; }
  bool IsIdle() const override { return true; }
  void Stop() override {}
  void ReleaseCacheFiles() override {}
  int32_t GetSourceWidth() const override { return width_; }
  int32_t GetSourceHeight() const override { return height_; }
  const std::string& GetSourceFolder() const override { return source_.folder; }
  const std::string& GetSourceFileName() const override { return source_.fileName; }

 private:
  CPageBuffer* twin_ = nullptr;
  ReducedCopiesSource source_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<int32_t> factors_{1};
};
