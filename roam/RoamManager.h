#pragma once
// CRoamManager: the engine behind the page view. It keeps one page buffer per
// page file of the shown separations (a file may hold several separations,
// each shown or hidden in that one buffer) with the reduced copies of each
// file, the zoom level and view geometry, and a window of rendered display
// tiles that the panes take with GetTiles. Tiles are drawn by the page
// buffers' renderer and turned into display colour by the colour mode.
//
// Zoom levels: 0 .. M-1 magnify, M is 100 %, the next D levels are reduced
// while drawing, the rest are read from cached reduced copies. Level -1 is
// the exact resolution of a print.
//
// Display tiles are packed bitmaps of at most 256 x 256 pixels 0x00RRGGBB at
// magnification 1, their origin set to their display position in magnified
// pixels. Called from the main thread only: the tile request state is 1
// while a sync, a tile request or a background step runs and 2 otherwise.
// The missing tiles of one request are drawn on a pool of worker threads
// (each tile its own bitmaps and renderer scratch); the main thread keeps
// the tile cache and hands the finished tiles out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "colour/ColorLibrary.h"
#include "colour/DisplayColorCache.h"
#include "colour/DotGainSets.h"
#include "colour/InkMixer.h"
#include "colour/InkSpectra.h"
#include "colour/ToneCurves.h"
#include "foundation/Bitmap.h"
#include "foundation/FileUtils.h"
#include "foundation/JobRecords.h"
#include "foundation/Orientation.h"
#include "pagebuffer/PageError.h"
#include "platform/thread/WorkerPool.h"
#include "raster/PictureScale.h"
#include "roam/Measurements.h"
#include "roam/ReducedCopies.h"
#include "roam/RoamJobList.h"

class BandView;
class CBarCodeReader;
class CDownSampleManager;
class CPageBuffer;
class CScreenAnalysis;
class CWorkSpaceManager;
struct HeldBandView;
struct SScreenResult;

// The colour model of the display and of the composite copies.
enum class ColorMode : int32_t {
  kAsStored = 0,
  kBetter = 1,
  kXYZ = 2,
  kSpectral = 3,
  kCIEXYZ = 4,
  kCIELab = 5,
};

// Results of GetTiles.
enum class TileResult : int32_t {
  kFailed = 0,
  kNothingShown = 1,
  kComplete = 2,
  kMore = 3,
};

// What Configure takes: the workspace options, the pane's size and the
// orientation stored with the job.
struct RoamConfiguration {
  // Not owned; it must outlive the roam manager, whose destructor clears the
  // loaded marks of the separations it showed.
  IRoamJobList* jobs = nullptr;
  std::string inputFolder;  // HFS, ending in ":"
  int32_t downSampleOption = 1;
  int32_t levelOffset = 0;
  bool linearZoomSteps = false;
  ColorMode colorMode = ColorMode::kAsStored;
  bool observer1964 = false;
  std::string profileName;
  bool absoluteIntent = false;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  OrientationCode orientation = 0;
  int32_t connectionId = 0;
  std::string workSpaceFolder;
};

// A page size or resolution in display units.
struct ViewSize {
  int32_t width = 0;
  int32_t height = 0;
};
struct ViewResolution {
  double x = 0;
  double y = 0;
};
struct TileRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;
};

// Which parts of the page size GetPageSize includes.
struct PageSizeQuery {
  bool magnify = false;
  bool aspect = false;
  bool selection = true;
};

// The zoom popup's entry of a level.
struct ZoomText {
  bool available = false;
  bool partlyAvailable = false;
  std::string text;
};

// The ink-limit view: total ink above the maximum (percent) is marked in one
// colour, ink below the minimum in the other.
inline NamedColor RGBNamedColor(float red, float green, float blue) {
  NamedColor c;
  c.red = red;
  c.green = green;
  c.blue = blue;
  return c;
}
struct InkLimitSettings {
  bool on = false;
  int32_t maximum = 300;
  NamedColor maximumColor = RGBNamedColor(1, 0, 0);
  int32_t minimum = 5;
  NamedColor minimumColor = RGBNamedColor(0, 0, 1);
};

// What the display setters discarded, counted since the manager was made:
// requests to drop the cached tiles, restarts of the composite copy and
// selections of the current cached level again.
struct DiscardCounts {
  int64_t tileInvalidations = 0;
  int64_t compositeRestarts = 0;
  int64_t levelReselections = 0;
};

// Background production of the open page's copies: the states of the
// separations and of the composite (DownSampleIdle answers them).
enum class BackgroundState : int32_t {
  kNothing = 0,
  kStarted = 1,
  kProducing = 2,
  kShowable = 3,  // the final level's file was closed between slices
  kProducingLater = 4,
  kCompleted = 5,  // a file's copies were completed in this step
  kIdle = 6,
  kFailed = 7,
};

// What became of a separation AddPage was given.
enum class PageAdded {
  kAdded,
  kOtherSize,  // its file's pixel size is not the shown page's: left out
  kFailed,     // its file could not be opened or shown
};

// At most this many tiles per GetTiles call (32 in temporary-level mode).
inline constexpr int32_t kMaxTilesPerCall = 121;
inline constexpr int32_t kMaxTilesPerTemporaryCall = 32;
inline constexpr int32_t kTileSide = 256;
inline constexpr int32_t kLargestWindow = 31;

class CRoamManager {
 public:
  // The WorkSpace cache of the reduced copies (not owned; null: no copies
  // are kept, the levels beyond the drawable reductions are never ready).
  explicit CRoamManager(CWorkSpaceManager* workSpace = nullptr);
  virtual ~CRoamManager();
  CRoamManager(const CRoamManager&) = delete;
  CRoamManager& operator=(const CRoamManager&) = delete;

  // A new, unopened page reader of the input's format.
  virtual std::unique_ptr<CPageBuffer> CreatePageBuffer() = 0;
  // The reduced copies of one file, from a down-sample manager of the
  // input's format bound to the WorkSpace cache.
  virtual std::unique_ptr<IReducedCopies> CreateDownSampleManager() = 0;

  // ---- Page set ----
  bool Configure(const RoamConfiguration& configuration);
  bool SyncWithJobList();
  // Whether the last sync left out separations chosen beside the page shown
  // whose files are of another pixel size: each such page was said once,
  // and its separations are no longer chosen in the job list (the lists
  // that show the choice have to show it again).
  bool LeftOutOtherSizes() const { return leftOutOtherSizes_; }
  // Reads the job list from `jobs` from now on: a list rebuilt by a scan
  // whose entries carry the marks (loaded, selected, shown) of the one it
  // replaces, so that the page stays as it is.
  void SetJobList(IRoamJobList* jobs) { jobs_ = jobs; }
  PageAdded AddPage(const SSeparationEntry& separation, int32_t jobNumber, int32_t jobStatus,
                    bool backSide);
  void RemoveSeparation(const SSeparationEntry& separation);
  bool UpdateSeparationGroups();
  void UpdateAreaCoverage();
  // For the WorkSpace clean-up: every down-sample manager of the page (each
  // file's and the composite's) stops and lets go of its cache files.
  void DeleteReducedCopies();
  int32_t GetFileCount() const { return static_cast<int32_t>(files_.size()); }
  // The buffer file i is displayed from, and the reader on the file itself.
  CPageBuffer* GetDisplayBuffer(int32_t i) const;
  CPageBuffer* GetFullBuffer(int32_t i) const;
  IReducedCopies* GetDownSampleManager(int32_t i) const;
  int32_t GetGroupCount() const { return groupCount_; }
  bool IsGrouping() const { return grouping_; }
  ColorMode GetColorMode() const { return colorMode_; }
  // The mode Configure could set up: a mode that needs the ink mixer (3 to
  // 5) falls back to kAsStored when its display profile cannot be used.
  ColorMode GetConfiguredColorMode() const { return configuredColorMode_; }
  int32_t GetTileRequestState() const { return tileRequestState_; }
  // Whether a pending view is applied (from ApplyPendingView until
  // SwapInPendingBuffers, while a print draws), and the duplex view switch.
  bool IsPendingViewApplied() const { return temporaryMode_; }
  bool IsDuplexView() const { return duplexView_; }

  // ---- Zoom levels ----
  int32_t GetZoomLevelCount() const;
  int32_t GetActualPixelsLevel() const { return magnificationLevels_; }
  int32_t GetCurrentLevel() const { return level_; }
  int32_t GetMagnification() const { return magnification_; }
  int32_t GetDrawReduction() const { return drawReduction_; }
  double GetZoomPercent(int32_t level) const;
  ZoomText FormatZoomText(int32_t level);
  bool SelectZoomLevel(int32_t level, bool overview = false, bool temporary = false,
                       bool invalidate = true, bool reallocate = true);
  int32_t GetWaitingLevel() const { return waitingLevel_; }
  // Whether the current level, asked for while its copies were being made,
  // is shown from the picture of the smallest level enlarged (paper until
  // the smallest copies can be read) until a file's copy of it is ready.
  bool IsStandingIn();
  // What the view of the current level is drawn from, read-only, for the
  // diagnostic log: "page or copies" (every shown file from the page at a
  // drawn level or from its own copy of the level: every row), "coarser"
  // (a coarser level's copies enlarged: every row, coarser pixels),
  // "stand-in" (the smallest level's picture: the rows its copies had
  // written when it was taken), "waiting" (nothing of the level yet) or
  // "none" (no page). The runs on the copy workers go on.
  struct DrawnPicture {
    int32_t level = -2;
    const char* source = "none";
    int64_t rows = 0;
    int64_t totalRows = 0;
  };
  DrawnPicture GetDrawnPicture() const;
  bool SetDisplayResolution(double xResolution, double yResolution);
  bool ApplyPendingView(bool& changed);
  void SwapInPendingBuffers(bool changed);
  // Every file with a shown separation has its copy of the smallest level.
  bool IsDownSamplingComplete();
  // Whether the overview can read every shown file's copy of the smallest
  // level: complete, or being written and closed between slices.
  bool AreSmallestCopiesReadable();

  // ---- View geometry ----
  ViewSize GetPageSize(const PageSizeQuery& query);
  ViewResolution GetResolution(bool magnify);
  bool IsIntegerResolutionRatio();
  void SetSquarePixels(bool on);
  void SetRotation(int32_t degrees, bool mirror);
  OrientationCode GetOrientation() const { return orientation_; }
  void SetAspectMode(int32_t mode);
  int32_t GetAspectMode() const { return aspectMode_; }
  bool IsViewSelectionOn() const { return selectionOn_; }
  bool IsComparing() const { return compare_; }
  void SetViewSelection(bool on, const TileRect& rect);
  bool GetSampleRect(int32_t x, int32_t y, TileRect& out);
  void SetAperture(int32_t side) { aperture_ = side; }

  // ---- Tiles ----
  // tiles (and values, when given) hold at least 121 entries. Virtual so
  // that the panes' tests can script the engine's answers.
  virtual TileResult GetTiles(const TileRect& rect, CBitmap** tiles, CBitmap** values,
                              int32_t& skip);
  void PixelToTile(int32_t x, int32_t y, int32_t& column, int32_t& row);
  bool PlaceTile(CBitmap& tile, int32_t column, int32_t row);
  void RebuildTileGrid(bool invalidate, bool reallocate);
  void InvalidateTiles();
  void FreeTileRange(const TileRect& range);
  void FreeTileCache();
  int32_t GetGridColumns() const { return gridColumns_; }
  int32_t GetGridRows() const { return gridRows_; }
  // Tiles (with their value tiles) held now: those of the tile window and
  // of the rectangle being requested, never one per tile of the page.
  size_t GetCachedTileCount() const { return tileCache_.size(); }
  int32_t GetWindowSize() const { return windowSize_; }
  // Tiles held beside those of a request, however large the window: two
  // screens of the pane (its configured size at the current
  // magnification), the farthest from the request dropped first.
  int64_t GetTilesKeptBeyondRequest() const;
  // Threads that draw the missing tiles of one request: 1 draws them one by
  // one on the calling thread, 0 (the default) on every hardware thread.
  // Colour modes that mix inks draw on the calling thread only: the ink
  // mixer and the colour cache remember colours as they go.
  void SetTileThreads(int32_t threads);
  // A shown page file deleted or moved away since the view opened it: its
  // readers, opened before, could still read the bytes the system keeps
  // for them. Every zoom step and sync looks for the shown files; one
  // missing is said (once while it stays missing, as its opens say it) and
  // every tile request fails, the pane drawing the failure, until it is
  // back. While one is missing, each tile request looks again for those
  // missing alone, so that a file put back draws at once. A file replaced
  // under its name (written again by the RIP, a corrected file copied over
  // it) counts as missing: its readers, copies and geometry are the old
  // file's, and the new one is not mixed with them. The operator is told
  // that it changed and views the page again to see the new one.
  bool LookForLostFiles();
  bool HasLostFiles() const;
  bool LookForReturnedFiles();
  int32_t GetTileThreads() const;
  int32_t GetInitialWindowSize() const { return initialWindowSize_; }
  // The window size for that many bytes available (the initial size).
  static int32_t WindowSizeFor(int64_t availableBytes);

  // ---- Rendering ----
  // wholePage: the page unturned, without placing the tile.
  // decodeRow: the page columns (left, right) of the tile's row of tiles,
  // for which bands are decoded; held: views of its bands the caller holds.
  bool RenderTile(CBitmap& tile, int32_t column, int32_t row, CBitmap* valueTile,
                  bool& nothingShown, bool wholePage, const TileRect* decodeRow = nullptr,
                  const std::vector<HeldBandView>* held = nullptr);
  bool IsBufferRendered(int32_t file, int32_t group, bool checkLevel);
  // A tile of a request to draw: its position and bitmap, and either the
  // whole tile or a part of it (from the tile's corner on the page
  // unturned) drawn into the tile already allocated, turned and placed.
  struct TileToDraw {
    int32_t column = 0;
    int32_t row = 0;
    CBitmap* tile = nullptr;
    bool whole = true;
    TileRect part;
  };
  // Draws the tiles as RenderTile does, band after band of the pages over
  // all of them at once (CBandByBandRender), where the view draws them so:
  // per tile, whether it was drawn and placed. Empty when the view is not
  // drawn so; the tiles not drawn are left to RenderTile.
  std::vector<uint8_t> DrawTilesBandByBand(const std::vector<TileToDraw>& tiles);
  // The pages DrawTilesBandByBand draws, in order; none where the view's
  // tiles are drawn whole, a tile at a time, by RenderTile.
  std::vector<CPageBuffer*> PagesDrawnBandByBand();
  // The whole page at the smallest level; false, with nothing drawn, until
  // every shown file has its copy of that level (it asks for those missing).
  // While nothing it shows changes (the page set, a display setting, the
  // geometry, a copy made or restarted) the picture drawn last is given
  // again: a page without a composite copy draws it from every separation.
  bool RenderOverview(CBitmap& bitmap);
  // The page pixels each column and row of the overview drawn last stands
  // for (its level's narrow last column and row hold fewer), for scaling it.
  const PictureWeights& GetOverviewWeights() const { return overviewWeights_; }
  // How often RenderOverview drew the picture rather than giving the last.
  int64_t GetOverviewDraws() const { return overviewDraws_; }

  // ---- Display settings (RoamSettings.cpp) ----
  // Each stores its value, gives it to the buffers that draw with it and
  // discards what was drawn or reduced with the old one; the same value
  // again discards nothing. Called before the first sync they only store.
  void SetHalfBlack(bool on);
  void SetHalfSeparations(bool on);
  void SetGreySeparations(bool on);
  void SetNegative(bool on);
  void SetDuplexView(bool on);
  void SetPaperFlip(int32_t flip);  // 1 or 5
  void SwapDuplexSides();
  // The show-through scale of the back side in the duplex view.
  void SetDensityScale(float scale);
  void SetCompareSeparations(bool on);
  void SetGamutCheck(bool on);
  void SetInkLimits(const InkLimitSettings& limits);
  // A mode of the ink mixer (3 to 5) other than the configured one shows
  // kAsStored: the mixer is set up only by Configure.
  void SetColorMode(ColorMode mode);
  void SetToneCurveSet(bool on, const ToneCurveSet& set);
  void SetDotGainSet(bool on, const DotGainSet& set);
  void SetInkSet(const SpectralDataSet& set);
  void SetLightSourceSet(const SpectralDataSet& set);
  const SpectralDataSet& GetInkSet() const { return inkSet_; }
  const SpectralDataSet& GetLightSourceSet() const { return lightSet_; }
  void SetPaperColor(const NamedColor& paper);
  // Editing of the dot-gain and tone-curve sets begins (false) or ends
  // (true): while it is open the view draws the edited set and the reduced
  // copies keep the active one.
  void CommitDotGainSets(bool close);
  void CommitToneCurveSets(bool close);
  bool ApplySeparationColors();
  bool ApplyDuplexSides();
  bool RefreshMarkedSeparations();
  bool RefreshSeparationGroups();
  bool SetupInkMixerInks();
  const DiscardCounts& GetDiscardCounts() const { return discards_; }
  // Every drop of the tiles, for whatever reason: a display setting, the
  // page set, the geometry, or a background step that put a level's copy,
  // the composite's or a new stand-in picture in place of what the view
  // drew. A pane that drew before draws again.
  int64_t GetShownChanges() const { return shownChanges_; }
  const NamedColor& GetEffectivePaperColor() const { return effectivePaperColor_; }

  // ---- Reduced copies of the open page (RoamBackground.cpp) ----
  // One background step, in idle time while the tile request state is 2:
  // the separations' state, or the composite's once the separations are
  // idle. `level` is -2, or a level whose copies just became ready for the
  // caller to select.
  BackgroundState DownSampleIdle(int32_t& level, bool flushAllowed, bool flushNow);
  bool IsDownSampling() const;
  bool IsCurrentLevelAvailable() const;
  // Starts every level of the idle managers; true only when nothing needs
  // to be made.
  bool AreReducedCopiesReady();
  bool RestartDownSampling(bool compositeOnly);
  bool OpenCompositeLevel(int32_t level, bool invalidate, bool reallocate);
  // After a failed composite copy: the plain display of the separations, the
  // composite stopped, and a message.
  void ShowWithoutComposite();
  // Threads that write the files' reduced copies: 0 (the default) writes
  // them in the slices of DownSampleIdle on the calling thread, one file at
  // a time; more runs every file's production on its own worker, the idle
  // steps only starting the runs, finishing the copies and publishing the
  // states. The composite copy reads the shown buffers and stays in the
  // idle steps. kEveryCore takes one thread per hardware thread.
  static constexpr int32_t kEveryCore = -1;
  void SetCopyThreads(int32_t threads);
  // A cached level asked for while no shown file has its copy ready: by
  // default SelectZoomLevel answers false, the view stays where it is and
  // DownSampleIdle hands the level out once ready; with stand-ins (the
  // Viewer) the level is selected at once and shown enlarged from the
  // nearest coarser level whose copies are ready, else from the picture of
  // the smallest level, until its copies are ready (IsStandingIn). The
  // colour modes other than the separations as stored, the duplex view and
  // the view selection wait.
  void SetStandIns(bool on) { standInsOn_ = on; }
  int32_t GetCopyThreads() const { return copyThreads_; }
  // Set by a background step that found every producing file still writing
  // on its copy worker: the step changed nothing, and the next one has
  // nothing to publish before a run ends. The caller may then sleep in
  // WaitForCopyWorkers in place of stepping again; it returns when a run
  // has ended since that step (at once when one already has) or after
  // `milliseconds`, and answers whether one ended.
  bool AreCopyWorkersWriting() const { return workersWriting_; }
  bool WaitForCopyWorkers(int64_t milliseconds);
  BackgroundState GetSeparationsState() const { return separationsState_; }
  BackgroundState GetCompositeState() const { return compositeState_; }
  int64_t GetFinishedSteps() const { return finishedSteps_; }
  int64_t GetIdleCounter() const { return idleCounter_; }
  // Rows done and total rows of the deepest level being written.
  void GetProgress(int32_t& rowsDone, int32_t& totalRows) const;
  void SetProgressInterval(uint64_t ticks) { progressInterval_ = ticks; }
  uint64_t GetProgressInterval() const { return progressInterval_; }
  bool IsCoverageRefreshWanted() const { return coverageRefreshWanted_; }
  // Set when an ink coverage read from the shown files changed a record of
  // the job list; whoever shows the page tables clears it once they are
  // redrawn.
  bool ArePageTablesChanged() const { return coverageChanged_; }
  void ClearPageTablesChanged() { coverageChanged_ = false; }
  int32_t GetCompositeCacheId() const { return compositeCacheId_; }
  IReducedCopies* GetCompositeManager() const { return composite_.get(); }
  CPageBuffer* GetCompositeBuffer() const { return display_.composite.get(); }

  // ---- Measurements (RoamMeasure.cpp) ----
  // Rectangles in pane coordinates, corners in any order, measured on the
  // tiles as they are drawn. True when a result was written, also the empty
  // result of a rectangle or point off the page; false when the tiles could
  // not all be had in one request.
  bool MeasureColorInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorReading& out);
  bool MeasureColorAtPoint(int32_t x, int32_t y, ColorReading& out);
  bool MeasureDensityInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, DensityReadings& out);
  bool MeasureDensityAtPoint(int32_t x, int32_t y, DensityReadings& out);
  // The names of the shown separations (the front side's in the duplex
  // view) with value 0.
  void ClearDensityResults(DensityReadings& out);
  // Hands the rectangle to the reader, one strip per shown separation;
  // whether the reader's published results changed.
  bool ReadBarcodeRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CBarCodeReader& reader,
                         bool keepSelection);

  // ---- Halftone screen analysis (RoamScreen.cpp) ----
  // (x0, y0) is the corner where the drag began. Status 1 asks to be called
  // again with the same rectangle; the same anchor and direction continue
  // where the last call stopped.
  bool AnalyseScreenArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ScreenReadings& out,
                         ScreenStatus& status);
  bool MeasureScreenAtPoint(int32_t x, int32_t y, ScreenReadings& out, ScreenStatus& status);
  // The names of every shown separation with ruling and angle 0.
  void ClearScreenResults(ScreenReadings& out);
  // Block sizes analysed so far for the current anchor (the pane draws the
  // last one).
  int32_t GetScreenPositionsDone() const;

 protected:
  // A measured rectangle after preparation: rendered pixels, inclusive,
  // with the tiles that cover it.
  struct MeasureArea {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = -1;
    int32_t y1 = -1;
    int32_t middleRow = 0;
    int32_t middleColumn = 0;
    CBitmap* tiles[kMaxTilesPerCall + 1] = {};
    CBitmap* values[kMaxTilesPerCall + 1] = {};
    int64_t PixelCount() const { return int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
  };
  enum class AreaPreparation { kReady, kOffPage, kFailed };
  // A shown separation of the open page: its file, channel, name and the
  // value-tile plane its values are drawn into (-1: none, as for the back
  // side of the duplex view).
  struct ShownSeparation {
    int32_t file = 0;
    int32_t channel = 0;
    const char* name = nullptr;
    int32_t plane = -1;
  };
  AreaPreparation PrepareMeasureArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     bool withValues, MeasureArea& area);
  std::vector<ShownSeparation> ListShownSeparations(bool frontSideOnly);
  // The planes a tile's values (and the inks mixed) fill: one per shown
  // separation in drawing order, at most the 32 a page buffer fills.
  int32_t PlaneCount() const;
  void ResetScreenAnalysis();
  bool AnalyseScreenBlock(int32_t x0, int32_t y0, int32_t x1, int32_t y1, SScreenResult* slots,
                          const MeasureArea& area, const std::vector<int32_t>& planes,
                          double* buffer);
  int32_t CountSkippableBlockSizes(const SScreenResult& last, float rulingMinimum,
                                   float rulingMaximum, float angleMinimum, float angleMaximum);

  // The rendered tile and value tile of one grid position; either may be
  // missing. A tile may be drawn in part: `drawn` is the part whose pixels
  // are the page's (from the tile's corner on the page unturned), the rest
  // is never handed out to be shown.
  struct TileSlot {
    std::unique_ptr<CBitmap> tile;
    std::unique_ptr<CBitmap> value;
    TileRect drawn;
  };
  static uint64_t TileKey(int32_t column, int32_t row) {
    return (uint64_t{static_cast<uint32_t>(row)} << 32) | static_cast<uint32_t>(column);
  }
  // The cached slot of a grid position, or null.
  TileSlot* FindTileSlot(int32_t column, int32_t row);
  // The whole of tile (column, row) and the part of it that the view
  // rectangle `shown` (display pixels at magnification 1) covers, both from
  // the tile's corner on the page unturned (none: right below left).
  TileRect WholeTile(int32_t column, int32_t row);
  TileRect ShownPartOfTile(int32_t column, int32_t row, const TileRect& shown);
  // Sets the tile's display position from its turned size.
  void PositionTile(CBitmap& tile, int32_t column, int32_t row);
  // The most tile columns and rows a screen of the pane touches at the
  // current magnification.
  ViewSize ScreenTiles() const;
  // Drops the cached tiles outside the request's tile rectangle beyond
  // GetTilesKeptBeyondRequest, the farthest from it first; the display
  // tiles dropped are handed back (their value tiles are freed).
  std::vector<std::unique_ptr<CBitmap>> DropTilesFarFrom(const TileRect& request);

  // A run of production slices of one file's copies on a copy worker.
  // While it runs the file's down-sample manager belongs to the worker.
  class CopyRun {
   public:
    CopyRun() = default;
    CopyRun(CopyRun&& other) noexcept { *this = std::move(other); }
    CopyRun& operator=(CopyRun&& other) noexcept;
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;
    ~CopyRun();
    bool IsRunning() const { return running_; }
    bool IsDone() const { return !running_ || job_.IsDone(); }
    // Whether a slice of the last run that ended failed.
    bool Failed() const { return failed_; }
    // Asks the run to end after its current slice and waits for it; what
    // escaped it is rethrown.
    void Settle();
    // Slices of `manager` until it leaves production, `ticks` have passed or
    // the run is settled; the last slice closes the final level's file when
    // `flush` is set.
    // The file's channels are resampled on `pool` and its copies' bands
    // written on `writes` meanwhile.
    void Start(platform::WorkerPool& pool, platform::WorkerPool& writes,
               CDownSampleManager& manager, uint64_t ticks, bool flush);

   private:
    struct Shared {
      std::atomic<bool> yield{false};
      bool failed = false;  // written by the run before it ends
    };
    platform::WorkerPool::Job job_;
    std::shared_ptr<Shared> shared_;
    bool running_ = false;
    bool failed_ = false;
  };
  struct PageFile {
    std::unique_ptr<CPageBuffer> full;
    // The copies, once a run on a copy worker has ended.
    IReducedCopies& Copies() const {
      run.Settle();
      return *copies;
    }
    // What stays fixed while a run goes on: the factor list, the source's
    // name and size.
    const IReducedCopies& Plan() const { return *copies; }
    std::unique_ptr<IReducedCopies> copies;
    mutable CopyRun run;
    // Main thread only: the file's last run closed its copy for the
    // overview, and it waits for the other files' runs to do the same.
    bool held = false;
    // Main thread only: copies put off for a level shown first, started
    // again once that level's copy is ready.
    bool putOff = false;
    // Main thread only: the file was missing, or another file stood under
    // its name, at the last look (LookForLostFiles); its readers are not
    // drawn from until it is back.
    bool lost = false;
    // Main thread only: the file as it was when its reader opened it.
    FileStamp stamp;
  };
  // A set of display buffers: entry i null stands for file i's full buffer.
  struct DisplaySet {
    std::vector<std::unique_ptr<CPageBuffer>> own;
    std::unique_ptr<CPageBuffer> composite;
    bool empty() const { return own.empty(); }
  };
  struct ParkedView {
    int32_t magnification = 1;
    int32_t drawReduction = 1;
    int32_t level = 0;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    double xResolution = 0;
    double yResolution = 0;
    TileRect selection;
    double selectionD[4] = {};
  };

  bool IsCachedLevel(int32_t level) const;
  bool IsDrawableLevel(int32_t level) const;
  int32_t DrawReductionOf(int32_t level) const;
  bool ShowsAny(const CPageBuffer& page) const;
  bool ShowsAnyFile() const;
  // A chosen page refused for its size, said once.
  void SayOtherSize(const SJobEntry& job, const SSeparationEntry& separation);
  // A lost file found again as its reader opened it: said again once lost
  // again.
  void TakeBackFile(PageFile& file, const std::string& path);
  void ApplyViewSettings(CPageBuffer& page, bool readMode, bool drawReduction) const;
  void ApplySeparationColor(CPageBuffer& page, int32_t index, const SSeparationEntry& separation);
  void TakePageGeometry(const CPageBuffer& page);
  void ApplySquarePixels();
  void ScaleViewSelection(double fx, double fy);
  // Every shown file makes its copy of the level unless it has it. With
  // `first`, a file writing other copies with it, or instead of it, that
  // has not come half way puts them off: the level is made alone first,
  // whole, and the copies put off are started again once it is ready.
  bool RequestDisplayLevel(int32_t level, bool first = false);
  // The overview's level, for an overview refused without its copies: the
  // copies the shown files lack are started while none of them is at work.
  void RequestSmallestLevel();
  BackgroundState StepDownSampling(int32_t& level, bool flushAllowed, bool flushNow);
  // After the file's copies failed: what their reader recorded (a band that
  // cannot be decoded) joins the errors of the page shown, where the panes
  // and the tools report a failed drawing's causes.
  void PassCopyFaults(int32_t file);
  // Records on `page` each of `errors` (code and message) it does not hold
  // yet.
  static void RecordNewErrors(CPageBuffer& page, const std::vector<PageError>& errors);
  BackgroundState StepCompositeDownSampling(int32_t& level, bool flushAllowed, bool flushNow);
  bool FlushDecision(bool flushAllowed, bool flushNow);
  void CountStateChange(BackgroundState before, BackgroundState after);
  void MarkStarted(BackgroundState& state);
  void ReleaseHeldRuns();
  bool SwapInCopyReader(int32_t file, int32_t index);
  void RestartComposite();
  // Stops the composite copy's server, drops its cache files, lets `configure` set what changed and
  // starts it again; nothing happens without a composite copy.
  template <typename F>
  void RedoComposite(F&& configure);
  // Every reduced copy drops what it drew with the old dot gain and takes the set in force.
  void DiscardCopiesForDotGain(bool on);
  void RenewCompositeId();
  void RecolourSeparations();
  void ReselectCachedLevel();
  void UpdateEffectivePaperColor();
  void SetPageCompositeId(int32_t cacheId);
  // A new id for the pages of the composite (SetPageCompositeId).
  int32_t TakeNewCompositeId();
  void Invalidate();
  const DotGainSet& DrawnDotGainSet() const;
  const ToneCurveSet& DrawnToneCurveSet() const;
  void RedoCompositeForToneCurves();
  template <typename F>
  void ForEachBuffer(bool withComposite, F&& apply);
  // Visits every page of the open jobs as visit(job, page).
  template <typename F>
  void ForEachOpenPage(F&& visit) const {
    if (!jobs_) return;
    for (int32_t j = 0; j < jobs_->GetJobCount(); ++j) {
      SJobEntry& job = jobs_->GetJob(j);
      if (!job.open) continue;
      for (int32_t p = 0; p < job.GetPageCount(); ++p) visit(job, job.GetPage(p));
    }
  }
  // Visits every separation of the open jobs' pages (only the shown pages when asked) as
  // visit(page, separation).
  template <typename F>
  void ForEachOpenSeparation(bool shownPagesOnly, F&& visit) {
    ForEachOpenPage([&](SJobEntry&, SPageEntry& page) {
      if (shownPagesOnly && !page.shown) return;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) visit(page, page.GetSeparation(s));
    });
  }

  // Gives a loaded separation's buffers its colours; false when its file is not open.
  bool ColourSeparation(const SSeparationEntry& separation);
  bool BuildPendingSet(int32_t level, bool overview, bool temporary, DisplaySet& set);
  void SetTwins();
  ParkedView SaveView() const;
  void RestoreView(const ParkedView& view);
  int32_t FindFile(const char* path) const;
  bool ReportMemoryExhaustion() const;
  // What a composite copy of the chosen pages is drawn from, and the id it
  // is kept under.
  struct CompositeChoice {
    int32_t jobNumber = -1;  // -1: the pages have no composite copy
    int32_t cacheId = 0;     // 0: the pages take a new id
    int32_t mask = 0;
    int32_t pageCount = 0;
    // The shown separations (job number, path, index in file), which the id
    // of several pages stands for in this view.
    std::string separations;
  };
  CompositeChoice ChooseComposite() const;
  bool SetComposite(const CompositeChoice& choice);
  // Splits the band cache budget of one page among its files.
  void ShareBandBudget();
  bool RebuildComposite();
  TileRect PageTileRect(int32_t column, int32_t row, bool wholePage);
  // GetTiles, SyncWithJobList, RenderOverview and DownSampleIdle without
  // their guard against running out of memory.
  TileResult RequestTiles(const TileRect& rect, CBitmap** tiles, CBitmap** values, int32_t& skip);
  // Whether file i's buffer may be drawn at the current level: its copy of
  // a cached level is ready, or nothing is being written.
  bool IsFileLevelDrawable(int32_t i);
  // Whether the tiles of a request may be drawn on several threads.
  bool DrawsTilesConcurrently() const;
  // The tile pool, started at its first use.
  platform::WorkerPool& TilePool();
  // A band of a shown page that tiles read.
  struct BandOfRows {
    CPageBuffer* page = nullptr;
    int32_t band = 0;
    int32_t channel = 0;
    // The bytes of each row the tiles draw from (CPageBuffer's BandColumns).
    int64_t firstByte = 0;
    int64_t endByte = -1;
  };
  // The bands that the tiles of the page rows top..bottom and columns
  // left..right (of the current view, unturned) read, and their columns
  // those tiles draw from, to be decoded ahead of them on the tile pool.
  // Empty where the rows cannot be told in advance.
  std::vector<BandOfRows> BandsOfRows(int32_t top, int32_t bottom, int32_t left, int32_t right);
  // Asks the shown pages to keep the stored blocks of the bands of the page
  // rows top..bottom (of the current view, unturned) while their size is
  // within a few band budgets, and none when top > bottom.
  void KeepStoredBandsOfRows(int32_t top, int32_t bottom);
  // Calls `each` with every page the tiles of a request read and the
  // factor of its rows per row of the view.
  void ForEachDrawnPage(const std::function<void(CPageBuffer&, int64_t)>& each);
  bool SyncPages();
  bool DrawOverview(CBitmap& bitmap);
  // What the overview's picture depends on beyond the files' readers, which
  // change only with the tiles dropped (InvalidateTiles); valid only while
  // no copy is being made and the smallest copies are complete.
  struct OverviewKey {
    int64_t shownChanges = 0;
    int64_t idleCounter = 0;
    int64_t finishedSteps = 0;
    bool operator==(const OverviewKey&) const = default;
  };
  std::optional<OverviewKey> SettledOverviewKey();
  // The whole page at the smallest level, unturned and without the aspect
  // doubling, into `bitmap`; false while the smallest copies cannot be read.
  bool DrawSmallestLevel(CBitmap& bitmap, bool readCoverage);
  // Selects a cached level whose copies are being made: its geometry from
  // the page and the level's factor, the files' own buffers (not drawn until
  // their copies are ready) and no band of the page kept.
  void StandInForLevel(int32_t level);
  // Takes a new stand-in picture where the smallest copies can be read.
  void RefreshStandIn();
  // Opens the copies of the nearest level coarser than `level` that every
  // shown file has ready, to stand in for it.
  void OpenCoarserStandIn(int32_t level);
  // A tile of the current view unturned (page rectangle `front`) from the
  // coarser level's copies enlarged.
  bool DrawCoarserTile(CBitmap& tile, const TileRect& front);
  // A tile of the current view unturned (page rectangle `front` of a page
  // wp x hp) from the stand-in picture enlarged, paper without one.
  bool DrawStandInTile(CBitmap& tile, const TileRect& front, int32_t wp, int32_t hp);
  BackgroundState StepIdle(int32_t& level, bool flushAllowed, bool flushNow);
  // Runs one entry of the engine: memory that runs out inside it (a
  // container or a page's bookkeeping that cannot grow) ends it with
  // `failure`, the message shown and the tile request state back at 2.
  template <typename R, typename F>
  R GuardMemory(R failure, F&& entry) {
    try {
      return entry();
    } catch (const std::bad_alloc&) {
      tileRequestState_ = 2;
      ReportMemoryExhaustion();
      return failure;
    }
  }

  // Configuration.
  IRoamJobList* jobs_ = nullptr;
  std::string inputFolder_;
  int32_t downSampleOption_ = 1;
  int32_t levelOffset_ = 0;
  bool linearZoomSteps_ = false;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  int32_t connectionId_ = 0;
  std::string workSpaceFolder_;
  bool observer1964_ = false;
  std::string profileName_;
  bool absoluteIntent_ = false;
  ColorMode colorMode_ = ColorMode::kAsStored;
  ColorMode configuredColorMode_ = ColorMode::kAsStored;

  // The open failures of the page's files already said: every zoom step and
  // sync opens the files again, and a file that is gone is said once.
  CSaidPageErrors saidErrors_;
  // When the shown files were last looked for (LookForLostFiles), in ticks:
  // the measurements, at every pointer move, look again at most once a
  // second.
  uint64_t lastFileLook_ = 0;
  bool filesLookedFor_ = false;
  // Page set.
  std::vector<PageFile> files_;
  // The last sync unchose separations of another pixel size.
  bool leftOutOtherSizes_ = false;
  DisplaySet display_;
  DisplaySet pending_;
  DisplaySet parked_;
  ParkedView parkedView_;
  int32_t compositeCacheId_ = 0;
  int32_t compositeMask_ = 0;
  std::string compositeSeparations_;

  // Zoom state.
  int32_t requestedLevel_ = -2;
  double requestedX_ = 0;
  double requestedY_ = 0;
  int32_t waitingLevel_ = -2;
  int32_t secondWaitingLevel_ = -2;
  // The level shown from a stand-in, the picture of the smallest level
  // (empty until the smallest copies could be read), and the coarser level
  // whose copies stand in instead (-2 for none) with their readers.
  bool standInsOn_ = false;
  int32_t standInLevel_ = -2;
  CBitmap standIn_{CBitmap::kPacked};
  int32_t standInSource_ = -2;
  DisplaySet standInSet_;
  // The rows of the smallest level written, of its rows, when the stand-in
  // picture was taken.
  int32_t standInRows_ = 0;
  int32_t standInTotal_ = 0;
  int32_t magnification_ = 1;
  int32_t drawReduction_ = 1;
  int32_t magnificationLevels_ = 0;
  int32_t drawableReductions_ = 2;
  int32_t level_ = 0;

  // Geometry and display flags.
  OrientationCode orientation_ = 0;
  bool negative_ = false;
  bool halfBlack_ = false;
  bool halfSeparations_ = false;
  bool greySeparations_ = false;
  bool selectionOn_ = false;
  TileRect selection_;
  double selectionD_[4] = {};
  int32_t pageWidth_ = 0;
  int32_t pageHeight_ = 0;
  double xResolution_ = 0;
  double yResolution_ = 0;
  bool duplexView_ = false;
  int32_t paperFlip_ = 1;
  bool squarePixels_ = false;
  int32_t aspectMode_ = 1;
  bool compare_ = false;
  bool gamutCheck_ = false;
  bool inkLimits_ = false;
  int32_t maxInkLimit_ = 300;
  NamedColor maxInkLimitColor_;
  int32_t minInkLimit_ = 5;
  NamedColor minInkLimitColor_;
  bool grouping_ = false;
  int32_t groupCount_ = 0;
  bool dotGainOn_ = false;
  DotGainSet dotGainSet_;  // the active set
  DotGainSet dotGainEdited_;
  DotGainSet dotGainSaved_;
  bool dotGainEditClosed_ = true;
  bool toneCurvesOn_ = false;
  ToneCurveSet toneCurveSet_;  // the active set
  ToneCurveSet toneCurveEdited_;
  ToneCurveSet toneCurveSaved_;
  bool toneCurveEditClosed_ = true;
  SpectralDataSet inkSet_;
  SpectralDataSet lightSet_;
  std::unique_ptr<CInkMixer> inkMixer_;
  std::unique_ptr<CDisplayColorCache> colorCache_;
  NamedColor paperColor_;
  NamedColor effectivePaperColor_;
  float showThrough_ = 1.0f;
  bool duplexFrontSide_ = false;
  int32_t aperture_ = 2;
  int32_t tileRequestState_ = 0;

  // Tile grid and window.
  int32_t gridColumns_ = 0;
  int32_t gridRows_ = 0;
  int32_t windowSize_ = 3;
  int32_t initialWindowSize_ = 3;
  bool windowValid_ = false;
  bool temporaryMode_ = false;
  TileRect window_;
  // The first view row (unturned) of the screen whose bands the pages hold.
  int32_t heldRowsTop_ = 0;
  // Positions of the whole grid (columns x rows x the second layer of
  // aspect mode 1) when it was last reallocated; 0 before that. Only a
  // number: tiles are kept by position, for the tile window alone.
  int64_t gridSlotCount_ = 0;
  std::unordered_map<uint64_t, TileSlot> tileCache_;
  int32_t tileThreads_ = 0;
  int32_t copyThreads_ = 0;
  // Where the copy runs write their bands; made before and ended after the
  // copy pool, whose runs use it.
  std::unique_ptr<platform::WorkerPool> copyWritePool_;
  std::unique_ptr<platform::WorkerPool> copyPool_;
  bool workersWriting_ = false;
  uint64_t copyRunsEnded_ = 0;  // the copy pool's ended jobs when the last step began
  // A progress tick came while copy workers write: each file's run closes
  // its copy at its end and is not followed by the next until every file's
  // is closed, when the step says the rows written can be shown.
  bool holdingRuns_ = false;
  // IsBufferRendered(i, group, true) as taken on the main thread before the
  // tiles of a request are drawn on the pool: per file, whether its buffer
  // may be drawn at the current level. Empty: asked while drawing.
  std::vector<uint8_t> drawableFiles_;
  std::unique_ptr<platform::WorkerPool> tilePool_;

  bool coverageRefreshWanted_ = false;
  bool coverageChanged_ = false;
  CWorkSpaceManager* workSpace_ = nullptr;

  // Composite copies and background production.
  std::unique_ptr<IReducedCopies> composite_;
  BackgroundState separationsState_ = BackgroundState::kNothing;
  BackgroundState compositeState_ = BackgroundState::kNothing;
  BackgroundState phase_ = BackgroundState::kProducing;
  int64_t finishedSteps_ = 0;
  int64_t idleCounter_ = 0;
  uint64_t nextProgressTick_ = 0;
  uint64_t progressInterval_ = 60;
  int32_t progressRows_ = 0;
  int32_t progressTotal_ = 100;
  DiscardCounts discards_;
  // Every drop of the tiles: whatever is shown may have changed.
  int64_t shownChanges_ = 0;
  // The last overview drawn while settled, under the key it was drawn at.
  CBitmap overview_{CBitmap::kPacked};
  PictureWeights overviewWeights_;
  std::optional<OverviewKey> overviewKey_;
  int64_t overviewDraws_ = 0;

  // The screen analysis of the open page, made when first used.
  std::unique_ptr<CScreenAnalysis> screen_;
};

// One class per input kind; they differ only in the reader they make.
class CRIPRoamManager : public CRoamManager {
 public:
  using CRoamManager::CRoamManager;
  std::unique_ptr<CPageBuffer> CreatePageBuffer() override;
  std::unique_ptr<IReducedCopies> CreateDownSampleManager() override;
};
class CTIFFRoamManager : public CRoamManager {
 public:
  using CRoamManager::CRoamManager;
  std::unique_ptr<CPageBuffer> CreatePageBuffer() override;
  std::unique_ptr<IReducedCopies> CreateDownSampleManager() override;
};
class CLENRoamManager : public CRoamManager {
 public:
  using CRoamManager::CRoamManager;
  std::unique_ptr<CPageBuffer> CreatePageBuffer() override;
  std::unique_ptr<IReducedCopies> CreateDownSampleManager() override;
};
class CPDIRoamManager : public CRoamManager {
 public:
  using CRoamManager::CRoamManager;
  std::unique_ptr<CPageBuffer> CreatePageBuffer() override;
  std::unique_ptr<IReducedCopies> CreateDownSampleManager() override;
};
class CRASRoamManager : public CRoamManager {
 public:
  using CRoamManager::CRoamManager;
  std::unique_ptr<CPageBuffer> CreatePageBuffer() override;
  std::unique_ptr<IReducedCopies> CreateDownSampleManager() override;
};
