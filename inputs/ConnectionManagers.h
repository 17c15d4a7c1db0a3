#pragma once
// The input managers: one per input kind, owning the stored inputs of that
// kind, and CMultiConnectionManager, which puts several of them behind the
// same interface.
//
// A per-kind manager loads its inputs from the kind's connection file
// (data folder + kind name + ":VTConnection.data", "VTCN" records 0, 1 ...,
// converting older layouts), saves them as one replace transaction, gives
// every input a connection id unique within the kind, and deletes the files
// of an input (page-setup list, every user's job list and thumbnail folder,
// every site's access list, the WorkSpace folder) when the input goes away
// or points elsewhere. Besides its list it holds one extra input at index
// -1 that is never saved: the input a remote client created.
//
// The multi manager sends a request to the first manager of the kind it
// names; with kind kEvery it runs over all managers, and an index counts
// through the managers in order (each covering as many indexes as it holds
// inputs). The application core holds two: every stored input (loaded at
// start-up) and the inputs of the current site with the client input. Both
// are built with the RIP, TIFF, LEN, PDI and RAS managers in that order:
//
//   auto all = std::make_unique<CMultiConnectionManager>();
//   all->SetManagers(context, MakeStoredInputManagers(), /*load=*/true);
//   for (int32_t i = 0; i < all->GetCount(InputKind::kEvery); ++i)
//     CConnection& input = all->GetConnection(i, InputKind::kEvery);
//
// Operations answer false and show nothing themselves. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/Connection.h"

class CDataBaseBase;
class CSiteList;
class CUserList;
class CWorkSpaceManager;

// What a manager works with; none of it is owned.
struct SConnectionContext {
  CDataBaseBase* database = nullptr;  // none: nothing is loaded, saved or deleted
  CUserList* users = nullptr;         // whose job lists and thumbnails go with an input
  CSiteList* sites = nullptr;         // whose access lists go with an input
  CWorkSpaceManager* workSpace = nullptr;
};

class CConnectionManager {
 public:
  CConnectionManager() = default;
  virtual ~CConnectionManager() = default;
  CConnectionManager(const CConnectionManager&) = delete;
  CConnectionManager& operator=(const CConnectionManager&) = delete;

  // Keeps the context; with `load` runs LoadAll, AfterLoad and CreateSamples.
  virtual void Initialise(const SConnectionContext& context, bool load);
  // "VTPGB", "VTTIFF" ...; null for the multi manager.
  virtual const char* GetKindName() const = 0;
  virtual InputKind GetKind() const = 0;
  // A scratch input of the kind; what GetConnection answers outside the list.
  virtual CConnection& GetTemplate(InputKind kind) = 0;
  // The RIP manager's local RIP input; nothing elsewhere.
  virtual void AfterLoad() {}
  virtual bool Save(InputKind kind);

  // Inserts a copy of `input` at 0 <= index <= count, or as the extra input
  // at -1. The kind argument, the input's kind and the manager's must agree.
  // A negative id takes the next id; a kept id raises the next id past it
  // (also when the insertion is then refused).
  virtual bool Insert(int32_t index, const CConnection& input, InputKind kind);
  // Replaces entry `index` (an index outside the list: the extra input) by a
  // copy of an input of the manager's kind, keeping the old connection id.
  // When IsDifferentInput holds, the old input's files and WorkSpace folder
  // are deleted first. With no extra input yet, replacing it inserts one.
  virtual void Replace(int32_t index, const CConnection& input, InputKind kind);
  // Removes entry `index` and deletes its files. Index -1 deletes the extra
  // input's files and clears HasExtraConnection; the object stays (and
  // GetConnection(-1) still answers it). False for any other index and for
  // -1 when there never was an extra input.
  virtual bool Delete(int32_t index, InputKind kind);
  // Whether `input` differs from entry `index` in what its stored files
  // depend on (folders, scan sub-folders; hot folders: output folder; TIFF:
  // the filter, and always for a remote client's filter).
  virtual bool IsDifferentInput(int32_t index, const CConnection& input);
  // Entry 0 .. count-1; -1 the extra input (the template while there never
  // was one); any other index the template. Owned by the manager.
  virtual CConnection& GetConnection(int32_t index, InputKind kind);
  virtual int32_t GetCount(InputKind) const { return static_cast<int32_t>(inputs_.size()); }
  virtual bool HasExtraConnection(InputKind) const { return extraSet_; }
  // Appends the valid stored inputs (their available flags computed anew);
  // true when at least one was loaded.
  virtual bool LoadAll();
  // Deletes the kind's connection file (true without a database).
  virtual bool DeleteFile();
  // Replaces the kind's connection file by the list, in one transaction:
  // a failure keeps the previous file whole (true without a database).
  virtual bool SaveAll();
  // Adds the kind's sample input from the application's "Samples:" folder
  // once (and again whenever the kind has no input left).
  virtual void CreateSamples() {}
  // After a load: the job lists and copies of inputs no longer stored (a
  // temporary input of a session that ended without giving it back) go.
  void DeleteLeftInputData();
  virtual CDataBaseBase* GetDatabase() const { return context_.database; }
  // Deletes the files that belong to `input` (not reported when it fails).
  virtual void DeleteConnectionData(const CConnection& input);

 protected:
  // Converts stored records of an older layout: each record from id 0 on
  // that `read` answers is converted into a new input of the kind, checked
  // and appended with a new id; the first id that does not read ends it.
  // A failed insertion deletes every input again and answers false.
  bool LoadConvertedRecords(
      const std::function<bool(std::vector<uint8_t>&, int32_t id)>& read, int32_t recordSize,
      const std::function<bool(std::span<const uint8_t>, CConnection&)>& convert);
  // The kind's connection file as an HFS path; empty without a database.
  std::string ConnectionFilePath() const;
  // Index of the samples record's flag byte for the kind.
  virtual int SampleFlagIndex() const { return -1; }
  // The shared part of CreateSamples: `fill` completes the default input
  // from the application folder and answers whether its folders exist.
  void CreateSampleWith(const std::function<bool(CConnection&, const std::string&)>& fill);

  SConnectionContext context_;
  int32_t nextId_ = 0;
  std::vector<std::unique_ptr<CConnection>> inputs_;
  bool extraSet_ = false;
  std::unique_ptr<CConnection> extra_;
};

// Inputs of RIP page buffer folders: old layouts, the local RIP, samples.
class CRIPConnectionManager : public CConnectionManager {
 public:
  CRIPConnectionManager();
  ~CRIPConnectionManager() override;
  const char* GetKindName() const override { return "VTPGB"; }
  InputKind GetKind() const override { return InputKind::kRIP; }
  CConnection& GetTemplate(InputKind kind) override;
  // Finds the RIP installed beside the application ("SW:Config:ConfigureRIP"
  // in the application's folder or the one above, its /PGBPrefix entry) and
  // keeps a "Local" input for its page buffer folder. A folder that does not
  // exist, or whose path would not fit the input (255 characters), leaves
  // the inputs as they are.
  void AfterLoad() override;
  // The current layout, else the older RIP layouts while nothing loaded.
  bool LoadAll() override;
  // After a successful save the first layout's file in the data folder
  // ("VTConnection.data"), whose inputs are now in the current layout, is
  // renamed "VTConnection.old" so deleted inputs do not come back from it.
  bool SaveAll() override;
  void CreateSamples() override;

 protected:
  int SampleFlagIndex() const override { return 0; }

 private:
  std::unique_ptr<CConnection> template_;
};

// The hot-folder managers' base: the output folder counts as well.
class CSTDConnectionManager : public CConnectionManager {
 public:
  bool IsDifferentInput(int32_t index, const CConnection& input) override;

 protected:
  // Samples from "Samples:" + folderName + ":Input:" and ":Output:".
  void CreateHotFolderSample(const char* folderName, const char* sampleName);
};

class CLENConnectionManager : public CSTDConnectionManager {
 public:
  CLENConnectionManager();
  ~CLENConnectionManager() override;
  const char* GetKindName() const override { return "VTLEN"; }
  InputKind GetKind() const override { return InputKind::kLEN; }
  CConnection& GetTemplate(InputKind kind) override;
  void CreateSamples() override;

 protected:
  int SampleFlagIndex() const override { return 2; }

 private:
  std::unique_ptr<CConnection> template_;
};

// RAS inputs exist only as the remote control's client input: the manager
// holds that input for the session and never reads or writes a list.
class CRASConnectionManager : public CSTDConnectionManager {
 public:
  CRASConnectionManager();
  ~CRASConnectionManager() override;
  const char* GetKindName() const override { return "VTRAS"; }
  InputKind GetKind() const override { return InputKind::kRAS; }
  CConnection& GetTemplate(InputKind kind) override;
  bool LoadAll() override { return false; }
  bool SaveAll() override { return true; }
  bool DeleteFile() override { return true; }

 private:
  std::unique_ptr<CConnection> template_;
};

class CPDIConnectionManager : public CSTDConnectionManager {
 public:
  CPDIConnectionManager();
  ~CPDIConnectionManager() override;
  const char* GetKindName() const override { return "VTPDI"; }
  InputKind GetKind() const override { return InputKind::kPDI; }
  CConnection& GetTemplate(InputKind kind) override;
  void CreateSamples() override;

 protected:
  int SampleFlagIndex() const override { return 3; }

 private:
  std::unique_ptr<CConnection> template_;
};

class CTIFFConnectionManager : public CSTDConnectionManager {
 public:
  CTIFFConnectionManager();
  ~CTIFFConnectionManager() override;
  const char* GetKindName() const override { return "VTTIFF"; }
  InputKind GetKind() const override { return InputKind::kTIFF; }
  CConnection& GetTemplate(InputKind kind) override;
  bool IsDifferentInput(int32_t index, const CConnection& input) override;
  // The current layout, else the older TIFF layouts while nothing loaded.
  bool LoadAll() override;
  void CreateSamples() override;

 protected:
  int SampleFlagIndex() const override { return 1; }

 private:
  std::unique_ptr<CConnection> template_;
};

// Several per-kind managers behind one interface (kind kEvery: all of them).
class CMultiConnectionManager : public CConnectionManager {
 public:
  CMultiConnectionManager() = default;
  ~CMultiConnectionManager() override = default;

  // Frees the managers it had, takes the given ones in their order and
  // initialises each with the context and `load`.
  void SetManagers(const SConnectionContext& context,
                   std::vector<std::unique_ptr<CConnectionManager>> managers, bool load);
  // Initialises the managers it holds.
  void Initialise(const SConnectionContext& context, bool load) override;

  const char* GetKindName() const override { return nullptr; }
  InputKind GetKind() const override { return InputKind::kEvery; }
  // The kind's manager's template; the empty input without one.
  CConnection& GetTemplate(InputKind kind) override;
  void AfterLoad() override {}
  // The kind's manager's; with kEvery every manager's, stopping at the
  // first false.
  bool Save(InputKind kind) override;
  bool Insert(int32_t index, const CConnection& input, InputKind kind) override;
  // -1: the first manager whose extra input is set (nothing when none);
  // otherwise the kind's manager, or with kEvery the manager whose range
  // holds the index.
  void Replace(int32_t index, const CConnection& input, InputKind kind) override;
  bool Delete(int32_t index, InputKind kind) override;
  bool IsDifferentInput(int32_t index, const CConnection& input) override;
  // Routed as Replace; the empty input where no manager answers.
  CConnection& GetConnection(int32_t index, InputKind kind) override;
  int32_t GetCount(InputKind kind) const override;
  bool HasExtraConnection(InputKind kind) const override;
  bool LoadAll() override;
  bool DeleteFile() override;
  bool SaveAll() override;
  void CreateSamples() override {}
  CDataBaseBase* GetDatabase() const override;
  void DeleteConnectionData(const CConnection&) override {}

  int32_t GetManagerCount() const { return static_cast<int32_t>(managers_.size()); }
  CConnectionManager& GetManager(int32_t i) { return *managers_[static_cast<size_t>(i)]; }

 private:
  CConnectionManager* KindManager(InputKind kind) const;
  // The manager whose range holds `index` and the index inside it.
  CConnectionManager* RouteIndex(int32_t index, int32_t& inner) const;
  CConnectionManager* FirstWithExtra() const;

  std::vector<std::unique_ptr<CConnectionManager>> managers_;
};

// The RIP, TIFF, LEN, PDI and RAS managers, in that order, for SetManagers.
std::vector<std::unique_ptr<CConnectionManager>> MakeStoredInputManagers();

// The empty input, answered where no input exists.
CConnection& EmptyConnection();

// The /PGBPrefix value of a RIP configuration turned into an HFS folder
// path: "%Disk%/RIP/PGB/" names a volume ("Disk:RIP:PGB:"); any other value
// is relative to `swFolder` (the RIP's "SW:" folder). A backslash takes the
// next character as it is; one at the end gives false.
bool RIPPrefixToPath(const std::string& value, const std::string& swFolder, std::string& path);
