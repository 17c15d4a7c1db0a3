#pragma once
// The measuring instrument: reads the reflectance of printed inks and paper,
// the emission of a display or a viewing light, and ambient light, as 36
// spectral values from 380 to 730 nm.
//
// CScanner is the abstract instrument (its own answers are "yes, nothing
// done", which is what the "Select Device..." placeholder of the instrument
// list needs). CScannerEyeOneProCore drives the EyeOne Pro through a table
// of the vendor library's eight functions; CScannerEyeOnePro loads that
// library at run time from a configurable path (by default "i1C.framework"
// in the application's "Frameworks:" folder) and fills the table, so the
// Viewer runs without the instrument where the library is not installed.
//
// Every failure is reported through the alert interface and answers false;
// a cancelled prompt answers false without a message. The prompts asking the
// operator to place the instrument are shown through CDevicePromptImp, which
// the user interface installs.

#include <cstdint>

#include "platform/dynlib/DynamicLibrary.h"

struct SpectralSample;

// The instrument library's entry points. Error codes are integers, 0 meaning
// success.
struct I1FunctionTable {
  int (*isConnected)() = nullptr;  // 2: no instrument connected
  int (*keyPressed)() = nullptr;   // 4: the button is not pressed
  int (*calibrate)() = nullptr;
  int (*triggerMeasurement)() = nullptr;
  int (*getSpectrum)(float* spectrum, int index) = nullptr;  // 36 values
  int (*getTriStimulus)(float* triStimulus, int index) = nullptr;
  int (*setOption)(const char* key, const char* value) = nullptr;
  const char* (*getOption)(const char* key) = nullptr;

  bool IsComplete() const;
};

// One table for the process, filled when the library is bound.
extern I1FunctionTable gI1Functions;

class CScanner {
 public:
  explicit CScanner(const char* name = "", uint8_t deviceFlag = 1);
  virtual ~CScanner() = default;
  CScanner(const CScanner&) = delete;
  CScanner& operator=(const CScanner&) = delete;

  virtual bool Connect() { return true; }
  virtual bool Disconnect() { return true; }
  virtual bool MeasureReflectance() { return true; }
  // The same reading, asked for when measuring a tint patch.
  virtual bool MeasureTintReflectance() { return true; }
  virtual bool MeasureEmission() { return true; }
  virtual bool MeasureAmbient() { return true; }
  virtual bool IsButtonPressed() { return true; }
  virtual bool ReadSpectrum(SpectralSample& sample);

  const char* GetName() const { return name_; }
  // 1 for an instrument, 0 for the placeholder; the editors enable their
  // measuring buttons only for an instrument.
  uint8_t GetDeviceFlag() const { return deviceFlag_; }

 protected:
  char name_[64] = {};
  uint8_t deviceFlag_ = 1;
};

class CScannerEyeOneProCore : public CScanner {
 public:
  CScannerEyeOneProCore();

  // The instrument must be connected and be an "EyeOne"; clears the
  // calibration.
  bool Connect() override;
  bool MeasureReflectance() override;
  bool MeasureTintReflectance() override;
  bool MeasureEmission() override;
  bool MeasureAmbient() override;
  bool IsButtonPressed() override;
  // The last reading into the sample's 36 values; negative values (and
  // values that are not numbers) are stored as 0. The sample's other fields
  // are left alone.
  bool ReadSpectrum(SpectralSample& sample) override;

  bool IsCalibrated() const { return calibrated_ != 0; }

 protected:
  // Sets the mode (a changed mode drops the calibration), offers to
  // calibrate, prompts for the reading and triggers it.
  bool Measure(const char* mode, const char* calibrationPrompt, const char* readingPrompt);
  // Shows the translated text followed by the library's last error.
  bool ReportLibraryError(const char* text);

  uint8_t calibrated_ = 0;
};

class CScannerEyeOnePro : public CScannerEyeOneProCore {
 public:
  // Unloads the library when this object loaded it.
  ~CScannerEyeOnePro() override;

  // Loads and binds the library on the first successful attempt, then
  // connects. A library that cannot be found, loaded or bound leaves the
  // instrument unusable until the next attempt, which starts again.
  bool Connect() override;

  // The HFS path of the library; null or empty restores the default.
  static void SetLibraryPath(const char* hfsPath);
  static const char* GetLibraryPath();

 private:
  platform::DynamicLibrary library_;
};

// The instruments offered in the spectral and light-source editors: the
// "Select Device..." placeholder first, then the EyeOne Pro.
class ScannerList {
 public:
  ScannerList() = default;
  ~ScannerList();
  ScannerList(const ScannerList&) = delete;
  ScannerList& operator=(const ScannerList&) = delete;

  void Build();
  // Out of range gives the placeholder (entry 0); null for an empty list.
  CScanner* GetScanner(int32_t index) const;
  // Takes ownership (a refused instrument is deleted); 0 <= index <= count.
  bool InsertScanner(int32_t index, CScanner* scanner);
  int32_t GetCount() const { return count_; }

 private:
  int32_t count_ = 0;
  CScanner** scanners_ = nullptr;
};

// Dialog numbers of the prompts.
inline constexpr int32_t kReadingPromptDialog = 9600;
inline constexpr int32_t kCalibrationPromptDialog = 9700;
// Answers of a prompt's modal loop.
inline constexpr int32_t kPromptOK = 900;
inline constexpr int32_t kPromptCancel = 901;
inline constexpr int32_t kPromptPending = 0;

// The modal prompt dialog, as the user interface implements it.
class CDevicePromptImp {
 public:
  virtual ~CDevicePromptImp() = default;
  // Shows the dialog with its text; with an instrument the instrument's
  // button takes the place of the OK button's hint.
  virtual void Open(int32_t dialogId, const char* text, bool withInstrument) = 0;
  // One pass of the dialog loop: kPromptOK, kPromptCancel or kPromptPending.
  virtual int32_t RunOnce() = 0;
  virtual void Close() = 0;
};
extern CDevicePromptImp* gDevicePrompt;

// Shows a prompt and waits for OK or Cancel; with an instrument a press of
// its button counts as OK. False for Cancel, for a text longer than 255
// characters and when no prompt is installed. The modal state is set while
// the dialog runs.
bool ShowDevicePrompt(const char* text, CScanner* instrument, int32_t dialogId);
