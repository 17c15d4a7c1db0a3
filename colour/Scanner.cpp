/*
 * Runs a measurement on a hand-held spectrophotometer and hands back its spectrum, with the vendor
 * library bound at run time. Connect binds the library into the shared gI1Functions table and
 * checks the instrument; a Measure call then sets the mode, calibrates if wanted, prompts and
 * triggers; ReadSpectrum fetches the result afterwards. The library calls go through that one
 * table, so code here tests it before using it. ShowDevicePrompt ties the dialog loop to the
 * instrument's button, and ScannerList owns the instruments offered to the user.
 */
#include "colour/Scanner.h"

#include <cmath>
#include <new>
#include <string>

#include "colour/InkSpectra.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/Volumes.h"

I1FunctionTable gI1Functions;
CDevicePromptImp* gDevicePrompt = nullptr;

namespace {

constexpr int kNotConnected = 2;
constexpr int kKeyNotPressed = 4;

// The library path chosen by the configuration; empty for the default.
std::string& ConfiguredLibraryPath() {
  // Constructed on first use, so a path set during another file's static initialisation still
  // finds a live string.
  static std::string path;
  return path;
}

// Callers return this result as their own failure answer, so they depend on ShowAlertText
// answering false.
bool Alert(const char* text) {
  return ShowAlertText(TranslateText(text));
}

// Turns a missing table entry or a null answer into an empty string, so callers can compare or
// append the result without a null test.
const char* Option(const char* key) {
  const char* value = gI1Functions.getOption != nullptr ? gI1Functions.getOption(key) : nullptr;
  return value != nullptr ? value : "";
}

constexpr const char* kWhiteTilePrompt =
    "Please place the EyeOne Pro on the white tile and press the button.";

}  // namespace

// All eight entries are required, even those a given reading does not use; after one check a
// caller may call any of them.
bool I1FunctionTable::IsComplete() const {
  return isConnected != nullptr && keyPressed != nullptr && calibrate != nullptr &&
         triggerMeasurement != nullptr && getSpectrum != nullptr && getTriStimulus != nullptr &&
         setOption != nullptr && getOption != nullptr;
}

// ---- CScanner ----

CScanner::CScanner(const char* name, uint8_t deviceFlag) : deviceFlag_(deviceFlag) {
  CopyTextBounded(name_, sizeof(name_), name != nullptr ? name : "");
}

bool CScanner::ReadSpectrum(SpectralSample&) {
  return true;
}

// ---- The EyeOne Pro through its library ----

CScannerEyeOneProCore::CScannerEyeOneProCore() : CScanner(TranslateText("Eye-One Pro"), 1) {}

// The calibration is dropped before the checks, so a failed attempt also leaves the instrument
// uncalibrated. IsComplete must stay first in the condition, because it guards the isConnected
// call.
bool CScannerEyeOneProCore::Connect() {
  calibrated_ = 0;
  if (!gI1Functions.IsComplete() || gI1Functions.isConnected() == kNotConnected)
    return Alert("Device not connected");
  if (CompareText(Option("DeviceType"), "EyeOne", false) != 0)
    return Alert("Cannot detect EyeOne Pro");
  return true;
}

bool CScannerEyeOneProCore::ReportLibraryError(const char* text) {
  char message[512];
  CopyTextBounded(message, sizeof(message), TranslateText(text));
  AppendTextBounded(message, sizeof(message), Option("LastError"));
  return ShowAlertText(message);
}

// Success means the reading was triggered; the values stay in the library until ReadSpectrum
// collects them.
bool CScannerEyeOneProCore::Measure(const char* mode, const char* calibrationPrompt,
                                    const char* readingPrompt) {
  // Never connected (or the library went away): nothing to call.
  if (!gI1Functions.IsComplete()) return Alert("Device not connected");

  // The mode is compared with the library's own setting, and before setOption replaces it. Going
  // from "SingleReflectance" to "SingleEmission" therefore clears the calibration, while repeating
  // a mode keeps it.
  if (CompareText(Option("MeasurementMode"), mode, false) != 0) calibrated_ = 0;
  if (gI1Functions.setOption("MeasurementMode", mode) != 0)
    return ReportLibraryError("Error setting scan option: ");

  if (calibrated_ == 0) {
    if (AskOKCancelQuestion(TranslateText(
            "The device has not yet been calibrated. Would you like to calibrate this device?"))) {
      if (!ShowDevicePrompt(TranslateText(calibrationPrompt), this, kCalibrationPromptDialog))
        return false;
      if (gI1Functions.calibrate() != 0) return ReportLibraryError("Error calibrating device: ");
      // Set only after calibrate succeeds. A declined or failed calibration leaves 0, so the next
      // measurement asks again.
      calibrated_ = 1;
    }
    // On Cancel the reading goes ahead uncalibrated.
  }

  if (!ShowDevicePrompt(TranslateText(readingPrompt), this, kReadingPromptDialog)) return false;
  if (gI1Functions.triggerMeasurement() != 0)
    return ReportLibraryError("Error triggering measurement: ");
  return true;
}

bool CScannerEyeOneProCore::MeasureReflectance() {
  return Measure("SingleReflectance", kWhiteTilePrompt,
                 "Please place the EyeOne Pro on the printed patch and press the button to take a "
                 "reading.");
}

bool CScannerEyeOneProCore::MeasureTintReflectance() {
  return MeasureReflectance();
}

bool CScannerEyeOneProCore::MeasureEmission() {
  return Measure("SingleEmission", kWhiteTilePrompt,
                 "Please place the EyeOne Pro on the viewed patch and press the button to take a "
                 "reading.");
}

bool CScannerEyeOneProCore::MeasureAmbient() {
  return Measure(
      "SingleAmbientLight",
      "Please mount the ambient head and capon the Eye-One andand press the button.",
      "Please remove the cap from the EyeOne Pro and press the button to take a reading.");
}

// Any code other than 4 counts as a press. With an empty table the answer is false, so a prompt
// then waits for its own buttons.
bool CScannerEyeOneProCore::IsButtonPressed() {
  return gI1Functions.keyPressed != nullptr && gI1Functions.keyPressed() != kKeyNotPressed;
}

bool CScannerEyeOneProCore::ReadSpectrum(SpectralSample& sample) {
  if (!gI1Functions.IsComplete()) return Alert("Device not connected");
  float spectrum[kSpectralBands] = {};
  if (gI1Functions.getSpectrum(spectrum, 0) != 0)
    return ReportLibraryError("Error retrieving measurement: ");
  for (int32_t i = 0; i < kSpectralBands; ++i) {
    // Both tests are needed: -0.02 and NaN fail the comparison with 0, while positive infinity
    // passes it and is caught by isfinite. All three are stored as 0.
    double value = spectrum[i];
    sample.SetValue(i, value >= 0.0 && std::isfinite(value) ? value : 0.0);
  }
  return true;
}

// ---- Loading the library ----

CScannerEyeOnePro::~CScannerEyeOnePro() {
  // The table is emptied before the library closes, because its pointers lead into the code being
  // unloaded.
  if (library_.IsOpen()) {
    gI1Functions = I1FunctionTable();
    library_.Close();
  }
}

// Takes effect at the next Connect that has to open the library; one already open stays in use.
void CScannerEyeOnePro::SetLibraryPath(const char* hfsPath) {
  ConfiguredLibraryPath() = hfsPath != nullptr ? hfsPath : "";
}

const char* CScannerEyeOnePro::GetLibraryPath() {
  // Static so that the returned pointer outlives the call. It holds until a later call rebuilds
  // the default, so callers should copy it, as Connect does.
  static std::string defaultPath;
  if (!ConfiguredLibraryPath().empty()) return ConfiguredLibraryPath().c_str();
  defaultPath = std::string(GetApplicationFolder(3)) + "i1C.framework";
  return defaultPath.c_str();
}

bool CScannerEyeOnePro::Connect() {
  if (!library_.IsOpen()) {
    const std::string path = GetLibraryPath();
    if (!platform::HfsToPosix(path)) return Alert("Error building URL for EyeOne Pro (spec)");
    std::string posix;
    if (!FileExists(path.c_str()) || !PathToFileRef(path.c_str(), &posix))
      return Alert("Error finding SDK for EyeOne Pro");
    if (!library_.Open(posix)) return Alert("Error loading SDK for EyeOne Pro");

    // Filled locally and published only when complete, so a library lacking an entry leaves
    // gI1Functions as it was. Closing the library in that case makes the next Connect begin again
    // from the path.
    I1FunctionTable table;
    table.isConnected = reinterpret_cast<int (*)()>(library_.Symbol("I1_IsConnected"));
    table.keyPressed = reinterpret_cast<int (*)()>(library_.Symbol("I1_KeyPressed"));
    table.calibrate = reinterpret_cast<int (*)()>(library_.Symbol("I1_Calibrate"));
    table.triggerMeasurement =
        reinterpret_cast<int (*)()>(library_.Symbol("I1_TriggerMeasurement"));
    table.getSpectrum = reinterpret_cast<int (*)(float*, int)>(library_.Symbol("I1_GetSpectrum"));
    table.getTriStimulus =
        reinterpret_cast<int (*)(float*, int)>(library_.Symbol("I1_GetTriStimulus"));
    table.setOption =
        reinterpret_cast<int (*)(const char*, const char*)>(library_.Symbol("I1_SetOption"));
    table.getOption =
        reinterpret_cast<const char* (*)(const char*)>(library_.Symbol("I1_GetOption"));
    if (!table.IsComplete()) {
      library_.Close();
      return Alert("Error loading API for EyeOne Pro");
    }
    gI1Functions = table;
  }
  return CScannerEyeOneProCore::Connect();
}

// ---- The instrument list ----

ScannerList::~ScannerList() {
  for (int32_t i = 0; i < count_; ++i) delete scanners_[i];
  delete[] scanners_;
}

// The placeholder has to go in first, since GetScanner falls back to entry 0. A second call would
// append both entries again.
void ScannerList::Build() {
  InsertScanner(count_, new CScanner(TranslateText("Select Device..."), 0));
  InsertScanner(count_, new CScannerEyeOnePro());
}

CScanner* ScannerList::GetScanner(int32_t index) const {
  if (count_ == 0) return nullptr;
  if (index < 0 || index >= count_) index = 0;
  return scanners_[index];
}

bool ScannerList::InsertScanner(int32_t index, CScanner* scanner) {
  if (scanner == nullptr) return false;
  // A bad index and a failed allocation both end as null here, so one branch deletes the refused
  // instrument and the existing list stays unchanged.
  CScanner** grown = index < 0 || index > count_ ? nullptr
                                                 : new (std::nothrow)
                                                       CScanner*[static_cast<size_t>(count_) + 1];
  if (grown == nullptr) {
    delete scanner;
    return false;
  }
  // j advances only when an old entry is copied. With two entries and index 1, slot 0 takes old 0,
  // slot 1 the new instrument and slot 2 old 1.
  for (int32_t i = 0, j = 0; i <= count_; ++i) grown[i] = i == index ? scanner : scanners_[j++];
  delete[] scanners_;
  scanners_ = grown;
  ++count_;
  return true;
}

// ---- Prompts ----

bool ShowDevicePrompt(const char* text, CScanner* instrument, int32_t dialogId) {
  // A refusal here looks like Cancel to the caller, and no message is shown. A text of exactly 255
  // characters is still accepted.
  if (text == nullptr || TextLength(text) > 255 || gDevicePrompt == nullptr) return false;
  gDevicePrompt->Open(dialogId, text, instrument != nullptr);
  CMacCoreHelper::SetModalState(true);
  int32_t answer = kPromptPending;
  while (answer != kPromptOK && answer != kPromptCancel) {
    answer = gDevicePrompt->RunOnce();
    // The button is polled only while the dialog is undecided, so a Cancel from the same pass wins
    // over a press. A plain CScanner always reports a press, which would accept the prompt on the
    // first pending pass.
    if (answer == kPromptPending && instrument != nullptr && instrument->IsButtonPressed())
      answer = kPromptOK;
  }
  CMacCoreHelper::SetModalState(false);
  gDevicePrompt->Close();
  return answer == kPromptOK;
}
