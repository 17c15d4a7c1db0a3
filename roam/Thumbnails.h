#pragma once
// CThumbnailManager: the pictures of pages in the page lists, at most 64 x 64
// pixels. A picture is rendered from the page's separation files (reduced by
// the reader up to a factor of 4) or, for larger pages, from their reduced
// copies in the WorkSpace, with the job's colours, polarity, tone curves, dot
// gain, paper and orientation. Pictures are kept in memory and in one TMB
// file per page in the current user's folder:
//   <user folder><kind name>:VTThumbnails:CID<hex5 connection id>:TID<hex5 id>.TMB
// A TMB file is the 32-byte little-endian bitmap header (tag 0x424D0001,
// layout 0, origin, width, height, depth 4, an ignored slot) followed by
// width x height pixels 0x00RRGGBB, bytes blue, green, red, 0.
//
// A page's thumbnail id: 0 none, positive the id of its file, negative a
// stale picture to be rendered again. Ids stay within 20 bits, so two live
// thumbnails never share a file name. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/JobRecords.h"
#include "platform/files/Volumes.h"

class CDataBaseBase;
class ColorLibrary;
class DotGainSetList;
class IInputJobList;
class ToneCurveSetList;
struct InputDescription;

struct SThumbnailEntry {
  static constexpr uint32_t kTag = 0x544E0001;
  uint32_t tag = kTag;
  int32_t id = 0;
  bool used = false;
  bool loaded = false;
  CBitmap picture;
};

class CThumbnailManager : public CScanPaths {
 public:
  static constexpr int32_t kSide = 64;
  // Ids are named by five hexadecimal digits.
  static constexpr int32_t kLargestId = 0xFFFFF;
  // Pages reduced by more than this are rendered from their WorkSpace copies.
  static constexpr int32_t kLargestReaderFactor = 4;

  CThumbnailManager();
  ~CThumbnailManager() override;
  CThumbnailManager(const CThumbnailManager&) = delete;
  CThumbnailManager& operator=(const CThumbnailManager&) = delete;

  // None of them owned; they outlive the manager.
  bool Initialise(CDataBaseBase* store, const ColorLibrary* colours, const DotGainSetList* dotGain,
                  const ToneCurveSetList* toneCurves);
  // Options for pages without settings of their own; pictures already made
  // are not redone.
  void SetNegative(bool on) { negative_ = on; }
  void SetDotGainEnabled(bool on) { dotGainOn_ = on; }
  void SetDotGainSetIndex(int32_t index) { dotGainIndex_ = index; }
  void SetToneCurveEnabled(bool on) { toneCurvesOn_ = on; }
  void SetToneCurveSetIndex(int32_t index) { toneCurveIndex_ = index; }
  void SetWorkSpacePath(const std::string& folder) { workSpaceFolder_ = folder; }
  const std::string& GetWorkSpacePath() const { return workSpaceFolder_; }

  // Empties the list and lists the TMB files of the input's folder (pictures
  // not loaded). True at once for a negative connection id; false when the
  // folder exists and cannot be listed.
  bool OpenConnection(const InputDescription& input);
  // Drops the entries (and files) no page of the job list refers to.
  bool PurgeUnused(IInputJobList& jobs);
  // The page's picture, owned by the manager: valid until its entry is
  // removed or the list emptied. Null when the page cannot be rendered.
  CBitmap* GetThumbnail(IInputJobList& jobs, SJobEntry& job, SPageEntry& page);
  // Deletes the TMB files of the input's folder, and the folder when nothing
  // else is left in it; shows a failure and answers false.
  bool DeleteConnectionThumbnails(const InputDescription& input);
  // Deletes the TMB files of a thumbnail folder and then the folder, which
  // fails when other files are left.
  static bool DeleteThumbnailFolder(const std::string& folderPath);
  // The thumbnail folder of an input below a user folder.
  static std::string ThumbnailFolderPath(const std::string& userFolder, const std::string& kindName,
                                         int32_t connectionId);

  // ---- Parts, public for the drivers ----
  enum class RenderResult { kNone, kBlank, kPicture };
  RenderResult RenderThumbnail(IInputJobList& jobs, SJobEntry& job, SPageEntry& page,
                               CBitmap& picture);
  // The WorkSpace copy of a separation at a factor; empty when no path.
  std::string GetReducedCopyPath(const IInputJobList& jobs, const SJobEntry& job,
                                 const SPageEntry& page, const SSeparationEntry& separation,
                                 int32_t factor) const;
  // The reduction the page is rendered at: 2, 4, 8 ... until both sides of
  // the reduced page are at most 512 pixels.
  static int32_t ReductionFactor(int32_t width, int32_t height);
  // The thumbnail size of a picture: 64 along the physically longer side.
  static void ThumbnailSize(int32_t width, int32_t height, double xResolution, double yResolution,
                            int32_t& outWidth, int32_t& outHeight);
  bool WriteThumbnail(int32_t id, const CBitmap& picture);
  bool ReadThumbnail(int32_t id, CBitmap& picture);
  std::string ThumbnailPath(int32_t id) const;
  const std::string& GetFolder() const { return folder_; }
  int32_t GetNextId() const { return nextId_; }
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const SThumbnailEntry& GetEntry(int32_t index) const {
    return *entries_[static_cast<size_t>(index)];
  }

 private:
  int32_t FindEntry(int32_t id) const;
  void RemoveEntry(int32_t index);
  int32_t TakeNextId();
  void SetNextIdAfterEntries();
  bool TakeInput(const InputDescription& input);
  bool RenderPass(IInputJobList& jobs, SJobEntry& job, SPageEntry& page, int32_t factor,
                  int32_t polarity, CBitmap& picture, double& xResolution, double& yResolution,
                  bool& anyRendered, bool& negative);
  const CBitmap* BlankThumbnail();

  CDataBaseBase* store_ = nullptr;
  int32_t connectionId_ = -1;
  std::string kindName_;
  std::string workSpaceFolder_;
  std::string inputFolder_;
  std::string outputFolder_;
  std::string folder_;  // the thumbnail folder of the open input
  platform::OwnFolder ownFolder_;
  int32_t nextId_ = 1;
  std::vector<std::unique_ptr<SThumbnailEntry>> entries_;
  bool negative_ = false;
  bool dotGainOn_ = false;
  int32_t dotGainIndex_ = 0;
  bool toneCurvesOn_ = false;
  int32_t toneCurveIndex_ = 0;
  const ColorLibrary* colours_ = nullptr;
  const DotGainSetList* dotGainSets_ = nullptr;
  const ToneCurveSetList* toneCurveSets_ = nullptr;
  CBitmap blank_;
};
