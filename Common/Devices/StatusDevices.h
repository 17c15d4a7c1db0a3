#pragma once
// The device kinds whose status arrives as comma-separated texts in kind-8
// records and is kept as structured status: the print-head controller
// (Meteor, type 4), the VDP device (type 3) and the CFT device (Postmark,
// type 7). Fields are trimmed, numbers read as decimal integers, and a text
// longer than its fixed field is cut to the field.

#include <cstdint>
#include <list>
#include <memory>

#include "Common/Devices/SystemDevice.h"
#include "Common/StdStr/StdStr.h"

struct MeteorStatus {
  char text1[64];
  int32_t number2;
  char text3[64];
  char text4[64];
  int32_t number5;
  char text6[64];
  int32_t number7;
  int32_t number8;
  int32_t valueCount;
  int32_t number9;
  int32_t number10;
  int32_t values[32];
  int32_t number11;
  int32_t number12;
};

struct PostmarkStatus {
  char text1[256];
  char printerName[128];
  char portName[72];
  char text4[256];
  char text5[256];
  char listA[10][256];
  char listB[10][256];
  char listC[10][256];
  uint8_t bytes36to40[5];
  char text41[64];
  char text42[259];
  int32_t number44;
  int32_t number43;
  int32_t numbers45to48[4];
};

class CSystemDeviceTTPMeteor : public CSystemDevice {
 public:
  explicit CSystemDeviceTTPMeteor(uint32_t id);
  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;

  const MeteorStatus& GetStatus() const { return status_; }
  bool GetFlag4() const { return flag4_; }
  uint32_t GetValue3() const { return value3_; }
  uint32_t GetValue5() const { return value5_; }

 private:
  void ReadStatus(const char* text);

  MeteorStatus status_{};
  bool flag4_ = false;
  uint32_t value3_ = 0;
  uint32_t value5_ = 0;
};

struct CVDPEntry {
  CStdStr entries[6];
};

struct CVDPNamedValue {
  CStdStr name, value, extra;
};

class CSystemDeviceVDP : public CSystemDevice {
 public:
  explicit CSystemDeviceVDP(uint32_t id);
  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;

  const CStdStr& GetStatus(int i) const { return status_[i]; }  // A to D: 0 to 3
  const CStdStr& GetItem(int i) const { return items_[i]; }     // item1 to item10: 0 to 9
  const std::list<CVDPEntry>& GetEntries() const { return entries_; }
  const std::list<CVDPNamedValue>& GetNamedValues() const { return namedValues_; }

 private:
  void ReadStatus(const char* text);
  void ReadRecord(const char* text);
  void ReadNamedValue(const char* text);
  void ReadEntry(const char* text);

  CStdStr status_[4];
  CStdStr items_[10];
  std::list<CVDPEntry> entries_;
  std::list<CVDPNamedValue> namedValues_;
};

class CSystemDevicePostmark : public CSystemDevice {
 public:
  explicit CSystemDevicePostmark(uint32_t id);
  ~CSystemDevicePostmark() override;
  int HandleDeviceEvent(CDeviceEvent& event, CDeferredMessages& messages) override;

  const PostmarkStatus& GetStatus() const { return *status_; }
  bool GetFlag4() const { return flag4_; }
  bool GetFlag6() const { return flag6_; }
  uint32_t GetValue3() const { return value3_; }
  uint32_t GetValue7() const { return value7_; }

 private:
  void ReadStatus(const char* text);

  // About 9 KB: kept off the stack of whoever makes the device.
  std::unique_ptr<PostmarkStatus> status_;
  bool flag4_ = false;
  uint32_t value3_ = 0;
  bool flag6_ = false;
  uint32_t value7_ = 0;
};
