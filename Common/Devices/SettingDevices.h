#pragma once
// The device kinds that keep settings reported in kind-8 status records: the
// print engine (Aspen, type 2) with its heads, job status table and named
// entries, the cutter (DiziD, type 1), the plate manager (type 5) and the
// NxM press (type 6). Kind-8 records carry their values by subtype; other
// kinds go to the base handling.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/Devices/SystemDevice.h"
#include "Common/StdStr/StdStr.h"

// One job of the print engine's job status table; updates take its lock.
struct CAspenJobStatus {
  CStdStr key;
  CStdStr text;
  CStdStr extra;  // no record fills it
  double values[5] = {0, 0, 0, 0, 0};
  std::mutex lock;
};

struct CAspenNamedEntry {
  CStdStr name;
  CStdStr extra;  // no record fills it
  CStdStr text;
  int32_t index = 0;
  int32_t number1 = 0;
  int32_t number2 = 0;
};

class CSystemDeviceAspen : public CSystemDevice {
 public:
  explicit CSystemDeviceAspen(uint32_t id);

  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;
  // The smallest `number1` (unsigned) among the named entries whose names
  // equal the text from their 25th character on (case ignored); 1 when none.
  uint32_t LookupNamedValue(const char* text) const override;

  int32_t GetHeadCount() const { return headCount_; }
  void SetHeadCount(int32_t v) { headCount_ = v; }
  CStdStr GetHeadCountText() const;
  int32_t GetSetupValue() const { return setupValue_; }
  void SetSetupValue(int32_t v) { setupValue_ = v; }
  CStdStr GetSetupValueText() const;
  int32_t GetDuplex() const { return duplex_; }
  void SetDuplex(int32_t v) { duplex_ = v; }
  const CStdStr& GetStatusField1() const { return statusField1_; }
  void SetStatusField1(CStdStr v) { statusField1_ = std::move(v); }
  const CStdStr& GetStatusField2() const { return statusField2_; }
  void SetStatusField2(CStdStr v) { statusField2_ = std::move(v); }
  const CStdStr& GetStatusField3() const { return statusField3_; }
  void SetStatusField3(CStdStr v) { statusField3_ = std::move(v); }
  int32_t GetStatusNumber1() const { return statusNumber1_; }
  void SetStatusNumber1(int32_t v) { statusNumber1_ = v; }
  int32_t GetStatusNumber2() const { return statusNumber2_; }
  void SetStatusNumber2(int32_t v) { statusNumber2_ = v; }
  const CStdStr& GetModeField1() const { return modeField1_; }
  void SetModeField1(CStdStr v) { modeField1_ = std::move(v); }
  // Stored as given; only a mode record maps its texts.
  const CStdStr& GetPrintMode() const { return printMode_; }
  void SetPrintMode(CStdStr v) { printMode_ = std::move(v); }
  const CStdStr& GetSwitchValue() const { return switchValue_; }
  void SetSwitchValue(CStdStr v) { switchValue_ = std::move(v); }
  const CStdStr& GetModeField3() const { return modeField3_; }
  void SetModeField3(CStdStr v) { modeField3_ = std::move(v); }
  const CStdStr& GetModeField4() const { return modeField4_; }
  void SetModeField4(CStdStr v) { modeField4_ = std::move(v); }
  const CStdStr& GetModeField6() const { return modeField6_; }
  void SetModeField6(CStdStr v) { modeField6_ = std::move(v); }
  const CStdStr& GetModeField7() const { return modeField7_; }
  void SetModeField7(CStdStr v) { modeField7_ = std::move(v); }
  const CStdStr& GetActiveJob() const { return activeJob_; }
  void SetActiveJob(CStdStr v) { activeJob_ = std::move(v); }
  int32_t GetExtraNumber1() const { return extraNumber1_; }
  void SetExtraNumber1(int32_t v) { extraNumber1_ = v; }
  int32_t GetExtraNumber2() const { return extraNumber2_; }
  void SetExtraNumber2(int32_t v) { extraNumber2_ = v; }

  int GetJobStatusCount() const { return static_cast<int>(jobStatus_.size()); }
  // By key, case ignored; with `create` a missing record is appended.
  CAspenJobStatus* FindJobStatus(const char* key, bool create);
  int GetNamedEntryCount() const { return static_cast<int>(namedEntries_.size()); }
  // By name (case ignored) and index; with `create` a missing entry is
  // appended.
  CAspenNamedEntry* FindNamedEntry(const char* name, int32_t index, bool create);

 private:
  void ReadStatusFields(const char* text);
  void ReadModeFields(const char* text);
  void ReadJobStatus(const char* text);
  void ReadNamedEntry(const char* text);

  int32_t headCount_ = 1;
  int32_t setupValue_ = 1;
  int32_t duplex_ = 0;
  CStdStr statusField1_, statusField2_, statusField3_;
  int32_t statusNumber1_ = 0, statusNumber2_ = 0;
  CStdStr modeField1_, printMode_, switchValue_, modeField6_, modeField3_, modeField4_, modeField7_,
      activeJob_;
  int32_t extraNumber1_ = 0, extraNumber2_ = 0;
  std::vector<std::unique_ptr<CAspenJobStatus>> jobStatus_;
  std::vector<std::unique_ptr<CAspenNamedEntry>> namedEntries_;
};

class CSystemDeviceDiziD : public CSystemDevice {
 public:
  static constexpr int32_t kFirstCutMode = -1;

  explicit CSystemDeviceDiziD(uint32_t id);
  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;

  // -1: the first cut mode, without a sheet count.
  int32_t GetSheetCount() const { return sheetCount_; }
  void SetSheetCount(int32_t v) { sheetCount_ = v; }
  int32_t GetMediaMode() const { return mediaMode_; }
  void SetMediaMode(int32_t v) { mediaMode_ = v; }
  int32_t GetCutterOffset() const { return cutterOffset_; }
  void SetCutterOffset(int32_t v) { cutterOffset_ = v; }

 private:
  int32_t sheetCount_ = kFirstCutMode;
  int32_t mediaMode_ = 1;
  int32_t cutterOffset_ = 0;
};

class CSystemDevicePlateManager : public CSystemDevice {
 public:
  explicit CSystemDevicePlateManager(uint32_t id);
  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;

  int32_t GetSetting(int i) const { return settings_[i]; }
  void SetSetting(int i, int32_t v) { settings_[i] = v; }
  bool GetFlag(int i) const { return flags_[i]; }
  void SetFlag(int i, bool v) { flags_[i] = v; }

 private:
  int32_t settings_[4] = {0, 0, 0, 0};
  bool flags_[4] = {true, false, false, false};
};

class CSystemDeviceNxM : public CSystemDevice {
 public:
  explicit CSystemDeviceNxM(uint32_t id);
  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;

  int32_t GetValueA() const { return valueA_; }
  void SetValueA(int32_t v) { valueA_ = v; }
  int32_t GetValueB() const { return valueB_; }
  void SetValueB(int32_t v) { valueB_ = v; }
  // Doubled while split; the setter stores the value as given.
  int32_t GetValueC() const { return split_ ? valueC_ * 2 : valueC_; }
  int32_t GetStoredValueC() const { return valueC_; }
  void SetValueC(int32_t v) { valueC_ = v; }
  int32_t GetValueD() const { return valueD_; }
  void SetValueD(int32_t v) { valueD_ = v; }
  int32_t GetValueE() const { return valueE_; }
  void SetValueE(int32_t v) { valueE_ = v; }
  int32_t GetValueF() const { return valueF_; }
  void SetValueF(int32_t v) { valueF_ = v; }
  int32_t GetValueG() const { return valueG_; }
  void SetValueG(int32_t v) { valueG_ = v; }
  int32_t GetValueH() const { return valueH_; }
  void SetValueH(int32_t v) { valueH_ = v; }
  bool GetFlagA() const { return flagA_; }
  void SetFlagA(bool v) { flagA_ = v; }
  bool IsSplit() const { return split_; }
  void SetSplit(bool v) { split_ = v; }

 private:
  int32_t valueA_ = 1, valueB_ = 1, valueC_ = 1, valueD_ = 1;
  int32_t valueE_ = 0, valueF_ = 0, valueG_ = 0, valueH_ = 0;
  bool flagA_ = false, split_ = false;
};
