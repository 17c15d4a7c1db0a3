#pragma once
// CDownSampleManager: everything about the reduced copies of one source in the
// WorkSpace cache. A source is one separation file of an input or the
// composite of a page's separations in one colour mode. The manager plans the
// page's factor list (1, 2, 4, ... down to the first level below 512 pixels,
// and with linear zoom steps the chains of 3, 5 and 7), names every copy by
// the cache path scheme, tells whether a copy is cached or ready, and writes
// the missing copies in short slices from idle time (DownSampleProduction.cpp).
//
// Cache paths: the WorkSpace folder, the kind folder, "CID" and "JID" folders
// with five hexadecimal digits of the ids, for a composite the colour-mode,
// ink-set, light-source, observer, profile and intent folders, the level
// ("8", or "640x480" for a size copy), for a composite "PID"/"SEQ" and
// "Pos"/"Neg", then the dot-gain folder, then the file name (with the
// folders it is named with from the input's folder, "J17:p1.PGB"). A path
// longer than 255 characters is refused and the copy is not made.
//
// Identity: folder names keep only 20 bits of each id, so every copy records
// in its header ("/WorkSpaceSource") the full ids, the source's size and
// stamp (device, file identity, modification time to the nanosecond; for a
// composite the stamp of each separation's file) and (except for page-buffer
// inputs, whose headers are rewritten in place) its date. A copy whose record
// does not match its source is stale: a file written again under its name,
// even of the same size, never takes the old one's copies. The source is
// read only while it keeps the stamp it was started with.
//
// One manager kind per input kind (DownSampleKinds.h) supplies the kind
// folder, the reader of its files and the date rule.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "colour/DotGainSets.h"
#include "colour/ToneCurves.h"
#include "foundation/Bitmap.h"
#include "foundation/FileUtils.h"
#include "pagebuffer/PageError.h"
#include "platform/thread/WorkerPool.h"
#include "roam/DownSampleLevels.h"
#include "roam/WorkSpacePaths.h"

class CPageBuffer;
class CInkMixer;
class CWorkSpaceManager;

// The colour model of a composite copy; 0 for a separation source. The names
// are also the composite copies' folder names.
enum class CompositeMode : int32_t {
  kNone = 0,
  kBetter = 1,
  kXYZ = 2,
  kSpectral = 3,
  kCIEXYZ = 4,
  kCIELab = 5,
};
const char* CompositeModeFolder(CompositeMode mode);

// The dot-gain folder of a copy drawn with the set: per colorant, the entry
// the colorant selects ("DG-" laser dot "-" exposure ":IM0" or ":IM1"; empty
// when none applies); otherwise "DID" + the set's id when its entries differ,
// else its first entry.
std::string DotGainFolderName(const DotGainSet& set, bool perColorant, const char* colorant);

struct FileSourceRequest {
  std::string folder;  // HFS, ends in ":"
  std::string fileName;
  uint64_t date = 0;  // UTC seconds since 1904
  DownSampleLevelOption option = DownSampleLevelOption::kAll;
  int32_t optionParameter = 0;
  bool linearZoomSteps = false;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t connectionId = -1;
  int32_t jobId = -1;
  std::string workSpaceFolder;  // HFS, ends in ":"
};

struct CompositeSourceRequest {
  std::vector<CPageBuffer*> separations;  // not owned
  // The stamps of the separations' files as their readers opened them, in
  // the same order; the composite's copies record them.
  std::vector<FileStamp> stamps;
  CompositeMode mode = CompositeMode::kBetter;
  DownSampleLevelOption option = DownSampleLevelOption::kAll;
  int32_t optionParameter = 0;
  bool linearZoomSteps = false;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t connectionId = -1;
  int32_t jobId = -1;
  std::string workSpaceFolder;
};

class CDownSampleManager {
 public:
  // Copies of factors up to this are never written: they are reduced while
  // drawing.
  static constexpr int32_t kDrawnFactorLimit = 4;
  // Option kResolution writes copies below this many pixels per inch.
  static constexpr double kResolutionLimit = 192;

  explicit CDownSampleManager(CWorkSpaceManager* workSpace);
  virtual ~CDownSampleManager();
  CDownSampleManager(const CDownSampleManager&) = delete;
  CDownSampleManager& operator=(const CDownSampleManager&) = delete;

  // ---- What the input kind decides ----
  virtual bool KeepsSourceExtension() const { return false; }
  virtual std::unique_ptr<CPageBuffer> CreatePageBuffer() const = 0;
  virtual const char* KindFolderName() const = 0;
  virtual bool CachedFileMustBeNewer() const = 0;

  // ---- Configuration ----
  void SetPageSelection(int32_t pageId, int32_t selectionMask);
  void SetNegative(bool negative) { negative_ = negative; }
  void SetPaperColor(const NamedColor& paper);
  void SetInkMixer(CInkMixer* mixer) { inkMixer_ = mixer; }
  void SetInkSetId(int32_t id) { inkSetId_ = id; }
  void SetLightSourceId(int32_t id) { lightSourceId_ = id; }
  void SetProfileName(const char* name) { profileName_ = name ? name : ""; }
  void SetAbsoluteIntent(bool on) { absoluteIntent_ = on; }
  void SetObserver1964(bool on) { observer1964_ = on; }
  void SetTwinPageBuffer(CPageBuffer* twin) { twin_ = twin; }
  // The view's memory of the failures said to the operator, which the
  // source's opens share (none: each failure is said); it outlives the
  // manager.
  void SetSaidErrors(CSaidPageErrors* said) { said_ = said; }
  // Whether the copies it finds or makes are marked in use in the WorkSpace
  // (on: the copies of a page shown). The idle copier's are of pages nobody
  // shows: unmarked, the WorkSpace may delete them to keep its limit.
  void KeepCopiesInUse(bool on) { copiesInUse_ = on; }
  // Clears every ready flag when the switch or the set's entries change.
  void SetDotGain(bool on, const DotGainSet& set);
  // The tone curves a composite copy draws its 8-bit separations with (the
  // view's own may be an edit in progress); the copy's folder names the
  // curves' tables, so a copy made with other curves is not taken for it.
  // Clears every ready flag when the folder changes.
  void SetToneCurves(bool on, const ToneCurveSet& set);
  // Whether these curves would give the composite copy another folder.
  bool ToneCurvesChange(bool on, const ToneCurveSet& set) const;

  // ---- Starting: each plans; false (state Failed) when planning fails ----
  bool StartForFile(const FileSourceRequest& request);
  bool StartForComposite(const CompositeSourceRequest& request);
  bool Restart();
  bool StartAllLevels();
  bool StartLevel(int32_t factorIndex);
  bool StartResolutionCopy(double xResolution, double yResolution);

  // ---- Queries ----
  int32_t GetFactorCount() const { return static_cast<int32_t>(factors_.size()); }
  int32_t GetFactor(int32_t index) const;
  bool IsLevelReady(int32_t index) const;
  bool IsLevelCached(int32_t index);
  // 0 no valid copy, 5 valid and ready, 2 valid and still being written.
  int32_t GetLevelState(int32_t index);
  // Empty when the index is outside the list or the path cannot be made.
  std::string GetLevelPath(int32_t index, const char* fileName = nullptr) const;
  std::string GetFactorCopyPath(int32_t factor, const char* fileName = nullptr) const;
  std::string GetSizeCopyPath(int32_t width, int32_t height, const char* fileName = nullptr) const;
  std::string GetResolutionCopyPath(double xResolution, double yResolution,
                                    const char* fileName = nullptr) const;
  bool IsFactorCopyValid(int32_t factor);
  bool IsSizeCopyValid(int32_t width, int32_t height);
  bool IsResolutionCopyValid(double xResolution, double yResolution);
  DownSampleState GetState() const { return state_; }
  // What the page's reader recorded when production last failed (a band
  // that cannot be decoded, with the library's words), kept after the
  // source is closed; empty once production starts again.
  const std::vector<PageError>& SourceErrors() const { return sourceErrors_; }
  void GetProgress(int32_t* rowsDone, int32_t* totalRows) const;
  bool IsProducingFinalLevel() const { return producingFinalLevel_; }
  // Whether the run being made writes the copy of this factor index and
  // no other.
  bool WritesOnlyLevel(int32_t index) const;
  int32_t GetSourceWidth() const { return sourceWidth_; }
  int32_t GetSourceHeight() const { return sourceHeight_; }
  const std::string& GetSourceFolder() const { return sourceFolder_; }
  const std::string& GetSourceFileName() const { return sourceFileName_; }
  // A file source's stamp and date (UTC seconds since 1904) as it was
  // started.
  const FileStamp& GetSourceStamp() const { return sourceStamp_; }
  uint64_t GetSourceDate() const { return sourceDate_; }
  // The text every copy of this source records in its header.
  std::string SourceIdentity() const;

  // ---- Production ----
  // One time slice: at least one source band, then until the tick advances.
  bool ProcessSlice(bool closeFinalFile);
  // The channels of a source of several are decoded and resampled side by
  // side on this pool (not owned) while it is set, else one after another;
  // whoever runs the slices sets it for as long as they run. The copies
  // are the same either way: each channel has its own plane, read buffer,
  // resamplers and rows of the level's band.
  void SetChannelPool(platform::WorkerPool* pool) { channelPool_ = pool; }
  // The bands of the copies are coded and written on this pool (not owned)
  // while it is set, each copy's bands in order and the copies side by
  // side, while the next bands are resampled; every write has ended when a
  // slice returns. Set and cleared as the channel pool is.
  void SetWritePool(platform::WorkerPool* pool) { writePool_ = pool; }
  // Whether the run being made goes in strips of rows on the channel pool
  // (from its first slice on with a channel pool set).
  bool MakesStrips() const { return strips_ != nullptr; }
  // Final headers, closing and listing (each copy in use unless told
  // otherwise), then the WorkSpace brought within its limit; true when
  // every copy was finished.
  bool FinishProduction();

  // ---- Ending ----
  void Stop();
  // Stops and deletes every copy of the source's factors in the WorkSpace:
  // its source was replaced by another file, and they serve no other.
  void DeleteCopies();
  // Every kind calls it in its destructor.
  void ReleaseCacheFiles();

 protected:
  bool IsComposite() const { return colorMode_ != CompositeMode::kNone; }

 private:
  bool Start(DownSampleLevelOption option, int32_t parameter);
  bool PlanLevels(DownSampleLevelOption option, int32_t parameter);
  // Opens the source itself (no path) or a cached copy.
  bool OpenSource(const std::string& path, int32_t flags);
  static std::unique_ptr<CPageBuffer> MakeCopyReader();
  void CloseSource();
  // Records that the file at `path` is no longer the one started with;
  // answers false.
  bool FailChangedSource(const std::string& path);
  bool OptionAllows(const DownSampleLevel& level, DownSampleLevelOption option,
                    int32_t parameter) const;
  CachePathBuilder CacheFolder(const std::string& levelName) const;
  std::string BuildCacheFolder(const std::string& levelName) const;
  std::string CopyFileName(const char* fileName) const;
  // The copy of the source (or of `fileName`) in the level's cache folder.
  std::string CopyPathIn(const std::string& folder, const char* fileName) const;
  std::string DotGainFolder() const;
  // "TC" and a checksum of the tables the curves give the composite's 8-bit
  // separations; empty when they give every value back unchanged.
  std::string ToneCurveFolder(bool on, const ToneCurveSet& set) const;
  // Why the level's copy cannot be written where the cache names it (its
  // path too long, a link on the way below the WorkSpace folder, a folder in
  // its place), in the operator's words with the path it is about; none
  // when it can.
  PageError CopyPathRefusal(const DownSampleLevel& level) const;
  bool IsCopyValid(const std::string& path, bool futureException);
  bool IsBeingWritten(const std::string& path);
  bool RecordsThisSource(const std::string& path) const;
  // Why the copy at `path` cannot be opened with its band table as a page,
  // or, for a composite, does not hold the composite's channels; empty when
  // it can be shown.
  std::string CopyReadFault(const std::string& path) const;
  void ClearReadyFlags();

  bool BeginProduction(std::unique_ptr<DownSampleLevel> root);
  // Adds the write failures of the levels from `first` on (its siblings
  // and children; without `siblings` of `first` alone) to the faults kept
  // (SourceErrors).
  void KeepWriterFaults(DownSampleLevel* first, bool siblings = true);
  // parent null: the level reads the production source.
  bool OpenLevelWriter(DownSampleLevel& level, const DownSampleLevel* parent, bool patterns);
  bool OpenLevelWriters(DownSampleLevel& level);
  bool SetUpLevelResamplers(DownSampleLevel& level, const DownSampleLevel* parent);
  // A resampler of channel `channel` of the level from rows of `in`'s
  // geometry, ready for the level's first row; null when it cannot be set
  // up.
  std::unique_ptr<CRasterResampler> NewLevelResampler(const DownSampleLevel& level,
                                                      const RasterBand& in, int32_t channel) const;
  // Loads the source band for the top levels; with the channel pool, each
  // channel's job also makes the top levels' first run of the band (ran).
  bool LoadSourceBand(int32_t index, int32_t rows, bool patterns, bool* ran);
  // Draws rows first..first+rows-1 of the page from its separations into the
  // three planes of the render bitmap and hands them to the top levels.
  bool RenderCompositeBand(int32_t first, int32_t rows);
  std::string BuildCompositeColorants() const;
  // Opens the level's next band unless one is open; false when every band
  // was written.
  bool OpenLevelBand(DownSampleLevel& level);
  // Feeds the level's source band through its resamplers, its children and
  // writer; ran: the first run of the band was made already.
  bool ProcessLevelBand(DownSampleLevel& level, int32_t sourceBands, bool patterns,
                        bool ran = false);
  // One Run of every channel's resampler of the level.
  void RunChannels(DownSampleLevel& level, bool patterns);
  bool ProduceSlice(bool closeFinalFile);
  // The source bands of a slice with each channel on a job of the channel
  // pool of its own, from the first band on until the tick moves (every
  // channel then ends at the furthest band any began); a level's band is
  // written once every channel filled it. The same copies as band by band.
  bool ProduceChannelsApart(int32_t bands, uint64_t start);
  bool ProcessLaneBand(DownSampleLevel& level, int32_t channel, int32_t sourceBands, bool patterns);
  // Production in strips of the page's rows (DownSampleStrips.cpp): when
  // every level reduces by whole rows and the channels load apart, the
  // page is cut into strips of whole bands that end on whole rows of every
  // level, and each strip of each channel is read and reduced on a job of
  // the channel pool of its own, side by side with the others, with
  // resamplers of its own started at the strip's first row. The copies'
  // rows are held until every strip above them is done, then written in
  // order. The same copies as band by band. BeginStrips decides at a run's
  // first slice; ProduceStrips is one slice.
  bool BeginStrips();
  bool ProduceStrips(uint64_t start);
  bool WriteStripBands();
  struct StripRun;
  struct StripJob;
  struct StripRunDeleter {
    void operator()(StripRun* run) const;
  };
  bool FeedStripLevel(StripJob& job, int32_t level, const RasterBand& in);
  std::unique_ptr<StripJob> NewStripJob(int32_t index);
  // One band of the job's strip, decoded into the item's plane.
  bool RunStripBand(StripJob& job, int32_t item);
  bool FinishStripJob(StripJob& job);
  // The buffer of the level's band (one for all bands when the level
  // writes no copy).
  uint8_t* LaneBand(DownSampleLevel& level, int32_t band);
  void CompleteLaneBand(DownSampleLevel& level, int32_t channel);
  // Writes the level's full band (rows of it), on the write pool when set.
  bool WriteLevelBand(DownSampleLevel& level, int32_t rows);
  // Waits for the level's write on the pool (every level's with null);
  // false when one failed.
  bool SettleWrites(const DownSampleLevel* level);
  bool FinishLevel(DownSampleLevel& level);
  // A channel's area coverage for the level's final header.
  double LevelCoverage(const DownSampleLevel& level, int32_t channel) const;
  bool WriteFinalHeader(DownSampleLevel& level);
  void Fail();

  CWorkSpaceManager* workSpace_;
  bool copiesInUse_ = true;
  CInkMixer* inkMixer_ = nullptr;
  platform::WorkerPool* channelPool_ = nullptr;
  platform::WorkerPool* writePool_ = nullptr;
  struct PendingWrite {
    const DownSampleLevel* level = nullptr;
    platform::WorkerPool::Job job;
    std::shared_ptr<bool> written;  // set by the job before it ends
  };
  std::vector<PendingWrite> pendingWrites_;
  std::mutex pendingLock_;  // pendingWrites_ while channels go apart
  std::atomic<bool> lanesStopped_{false};
  int32_t pageId_ = 0;
  int32_t selectionMask_ = 0;
  bool negative_ = false;
  NamedColor paper_{};
  CompositeMode colorMode_ = CompositeMode::kNone;
  std::string profileName_;
  bool absoluteIntent_ = false;
  bool observer1964_ = false;
  int32_t jobId_ = -1;
  int32_t connectionId_ = -1;
  int32_t inkSetId_ = -1;
  int32_t lightSourceId_ = -1;
  std::string workSpaceFolder_;
  std::string sourceFileName_;
  std::string sourceFolder_;
  std::vector<CPageBuffer*> separations_;
  uint64_t sourceDate_ = 0;
  int64_t sourceSize_ = 0;
  // Of a file source as it was started; of a composite, its separations'.
  FileStamp sourceStamp_;
  std::vector<FileStamp> separationStamps_;
  std::unique_ptr<CPageBuffer> ownedSource_;
  CPageBuffer* source_ = nullptr;
  std::vector<PageError> sourceErrors_;
  // The run's copies cannot be written where they are named: the run fails,
  // the source does not.
  bool copiesRefused_ = false;
  CPageBuffer* twin_ = nullptr;
  CSaidPageErrors* said_ = nullptr;
  std::string colorantName_;  // of a one-channel separation, for the dot-gain folder
  int32_t sourceBandHeight_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  double sourceXResolution_ = 0;
  double sourceYResolution_ = 0;
  int32_t sourceChannels_ = 0;
  bool dotGainOn_ = false;
  bool dotGainApplies_ = false;  // some colorant selects an entry
  DotGainSet dotGainSet_;
  bool toneCurvesOn_ = false;
  ToneCurveSet toneCurveSet_;
  std::string toneCurveFolder_;  // of the composite's separations, as planned
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  DownSampleLevelOption option_ = DownSampleLevelOption::kNone;
  int32_t optionParameter_ = 0;
  bool linearZoomSteps_ = false;
  bool producingFinalLevel_ = false;
  std::unique_ptr<DownSampleLevel> tree_;              // the first top level; siblings follow
  std::unique_ptr<StripRun, StripRunDeleter> strips_;  // of tree_, made in strips
  int32_t rootFactor_ = 1;                             // of the level production reads from
  // The production source: the page itself or a cached copy.
  int32_t productionWidth_ = 0;
  int32_t productionHeight_ = 0;
  int32_t productionBandHeight_ = 0;
  int32_t productionBits_ = 0;
  int32_t productionRowBytes_ = 0;
  // The page pixels the production source's columns and rows stand for
  // (a cached copy's last ones hold fewer than the others).
  RasterEdges productionEdges_;
  std::string headerText_;  // the production source's header, with this source's identity
  CBitmap renderBitmap_;    // a composite band: packed, then three planes
  CBitmap inkBitmap_{CBitmap::kPlanes};  // the inks of a composite band for the mixer
  struct VerifiedCopy {
    std::string path;
    uint64_t date = 0;
    int64_t size = 0;
    std::string identity;
  };
  std::vector<VerifiedCopy> verified_;
  std::vector<int32_t> factors_;
  std::vector<uint8_t> ready_;
  DownSampleState state_ = DownSampleState::kStarted;
  int32_t rowsDone_ = 0;
  int32_t totalRows_ = 0;
};
