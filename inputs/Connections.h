#pragma once
// The input kinds: the empty input, the RIP input (a RIP's page buffer folder
// and the RIP's host for its command channel) and the hot folders (TIFF,
// LEN, PDI and RAS files dropped by other systems), each with its stored
// record, checks and state folders.
//
// Records: RIP 'RC' version 3, 656 bytes; TIFF 'TC' 5, 896; RAS 'RC' 1, 880
// (never stored: RAS inputs come from remote control only); LEN 'LC' 1 and
// PDI 'PC' 1, 884.

#include <memory>
#include <span>
#include <string>

#include "foundation/Connection.h"
#include "foundation/JobRecords.h"
#include "inputs/RIPMode.h"

inline constexpr uint32_t kRIPConnectionTag = MakeRecordTag('R', 'C', 3);
inline constexpr uint32_t kTIFFConnectionTag = MakeRecordTag('T', 'C', 5);
inline constexpr uint32_t kRASConnectionTag = MakeRecordTag('R', 'C', 1);
inline constexpr uint32_t kLENConnectionTag = MakeRecordTag('L', 'C', 1);
inline constexpr uint32_t kPDIConnectionTag = MakeRecordTag('P', 'C', 1);

inline constexpr int32_t kDefaultRIPPort = 28008;
// Filter ids of hot-folder inputs besides the list's own.
inline constexpr int32_t kNoFilterChosen = -2;
inline constexpr int32_t kClientFilter = -1;

// The state folders of an input (kRIPHoldFolder, kApprovedFolder,
// kRejectedFolder, kMediaSavingFolder) are the job folders of JobRecords.h.

// Gives an input kind its NewConnection and Clone.
template <class Kind, class Base>
class CConnectionOf : public Base {
 public:
  using Base::Base;
  std::unique_ptr<CConnection> NewConnection() const override { return std::make_unique<Kind>(); }
  std::unique_ptr<CConnection> Clone() const override {
    return std::make_unique<Kind>(static_cast<const Kind&>(*this));
  }
};

class CNULLConnection : public CConnection {
 public:
  CNULLConnection() : CConnection(0) {}
  const char* GetKindName() const override { return nullptr; }
  InputKind GetKind() const override { return InputKind::kEmpty; }
  std::unique_ptr<CConnection> NewConnection() const override { return nullptr; }
  std::unique_ptr<CConnection> Clone() const override { return nullptr; }
  int32_t GetRecordSize() const override { return -1; }
  void GetStateFolder(int32_t, std::string&, bool&) const override {}
  void ToRecord(std::span<uint8_t>) const override {}
  void FromRecord(std::span<const uint8_t>) override {}
};

class CRIPConnection : public CConnectionOf<CRIPConnection, CConnection>, public CRIPMode {
 public:
  static constexpr int32_t kRecordSize = 656;
  CRIPConnection();

  const char* GetKindName() const override { return "VTPGB"; }
  InputKind GetKind() const override { return InputKind::kRIP; }
  int32_t GetRecordSize() const override { return kRecordSize; }
  void FillFromFolder(bool& changed, bool& searchAgain) override;
  bool IsAvailable() override;
  bool IsValid() const override;
  bool Validate() override;
  bool IsUsable(std::string& why) override;
  void GetStateFolder(int32_t index, std::string& path, bool& scanSubFolders) const override;
  void ToRecord(std::span<uint8_t> bytes) const override;
  void FromRecord(std::span<const uint8_t> bytes) override;

  void SetHost(const char* text) { host = text ? text : ""; }

  int32_t port = kDefaultRIPPort;
  std::string host;  // computer name or IP address, at most 31 characters
  uint8_t localRIP = 0;
};

// A hot folder; never made by itself.
class CSTDConnection : public CConnection {
 public:
  bool IsAvailable() override;
  bool IsValid() const override;
  bool Validate() override;
  bool IsUsable(std::string& why) override;
  void GetStateFolder(int32_t index, std::string& path, bool& scanSubFolders) const override;
  void ToRecord(std::span<uint8_t> bytes) const override;
  void FromRecord(std::span<const uint8_t> bytes) override;

  void SetOutputFolder(const char* text) { outputFolder = text ? text : ""; }

  uint8_t outputOn = 0;
  std::string outputFolder;  // at most 255 characters
  int32_t stableTime = 0;    // seconds; never negative

 protected:
  explicit CSTDConnection(uint32_t tag);
  bool HotFolderFieldsValid() const;
};

class CRASConnection : public CConnectionOf<CRASConnection, CSTDConnection> {
 public:
  static constexpr int32_t kRecordSize = 880;
  CRASConnection() : CConnectionOf(kRASConnectionTag) {}
  const char* GetKindName() const override { return "VTRAS"; }
  InputKind GetKind() const override { return InputKind::kRAS; }
  int32_t GetRecordSize() const override { return kRecordSize; }
  bool IsValid() const override;
};

// LEN and PDI inputs: a hot folder with a file-name filter.
class CFilteredConnection : public CSTDConnection {
 public:
  static constexpr int32_t kRecordSize = 884;
  int32_t GetRecordSize() const override { return kRecordSize; }
  bool IsValid() const override;
  bool Validate() override;
  void ToRecord(std::span<uint8_t> bytes) const override;
  void FromRecord(std::span<const uint8_t> bytes) override;

  int32_t filter = kNoFilterChosen;

 protected:
  using CSTDConnection::CSTDConnection;
};

class CLENConnection : public CConnectionOf<CLENConnection, CFilteredConnection> {
 public:
  CLENConnection() : CConnectionOf(kLENConnectionTag) {}
  const char* GetKindName() const override { return "VTLEN"; }
  InputKind GetKind() const override { return InputKind::kLEN; }
};

class CPDIConnection : public CConnectionOf<CPDIConnection, CFilteredConnection> {
 public:
  CPDIConnection() : CConnectionOf(kPDIConnectionTag) {}
  const char* GetKindName() const override { return "VTPDI"; }
  InputKind GetKind() const override { return InputKind::kPDI; }
};

class CTIFFConnection : public CConnectionOf<CTIFFConnection, CSTDConnection> {
 public:
  static constexpr int32_t kRecordSize = 896;
  CTIFFConnection();
  const char* GetKindName() const override { return "VTTIFF"; }
  InputKind GetKind() const override { return InputKind::kTIFF; }
  int32_t GetRecordSize() const override { return kRecordSize; }
  const char* GetExtraExtension() const override { return extraExtension.c_str(); }
  bool IsValid() const override;
  bool Validate() override;
  void ToRecord(std::span<uint8_t> bytes) const override;
  void FromRecord(std::span<const uint8_t> bytes) override;

  int32_t filter = kNoFilterChosen;
  int32_t jobNameTag = 0;               // TIFF tag carrying the job name; 0 none
  std::string extraExtension = "TIFF";  // at most 4 characters
};

// A new input of the kind with every default; null for the empty kind and
// for kEvery.
std::unique_ptr<CConnection> NewConnectionOfKind(InputKind kind);
