// The measuring instrument against the stand-in library: binding by name,
// connection checks, calibration per measuring mode, prompts answered by the
// dialog or the instrument's button, spectra and error reports.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "colour/InkSpectra.h"
#include "colour/Scanner.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/Scripted.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/files/Volumes.h"

namespace {

// The prompt dialog, scripted: each pass answers from a queue (pending when
// it runs dry after `pendingPasses`, then Cancel so that no loop can hang).
class ScriptedPrompt : public CDevicePromptImp {
 public:
  ScriptedPrompt() { gDevicePrompt = this; }
  ~ScriptedPrompt() override { gDevicePrompt = nullptr; }
  void Open(int32_t dialogId, const char* text, bool withInstrument) override {
    opened.push_back({dialogId, text, withInstrument});
  }
  int32_t RunOnce() override {
    ++passes;
    // passes is never set back, so the limit runs over all prompts of a test: with no answer
    // queued, passes up to the 20th are pending and from the 21st on cancel.
    if (answers.empty()) return passes > 20 ? kPromptCancel : kPromptPending;
    int32_t a = answers.front();
    answers.pop_front();
    return a;
  }
  void Close() override { ++closed; }

  struct Shown {
    int32_t dialog;
    std::string text;
    bool withInstrument;
  };
  std::vector<Shown> opened;
  std::deque<int32_t> answers;
  int passes = 0;
  int closed = 0;
};

std::string Hfs(const char* posix) {
  return platform::PosixToHfs(posix).value_or("");
}

class ScannerTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The scanner opens this same file later, and the loader maps a library once per process, so
    // what is scripted through control is what the scanner meets. Reset then clears what an
    // earlier test scripted.
    ASSERT_TRUE(control.Open(FAKE_INSTRUMENT_LIBRARY)) << control.LastError();
    Fn<void (*)()>("FakeInstrument_Reset")();
    CScannerEyeOnePro::SetLibraryPath(Hfs(FAKE_INSTRUMENT_LIBRARY).c_str());
  }
  void TearDown() override { CScannerEyeOnePro::SetLibraryPath(nullptr); }

  template <typename F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(control.Symbol(name));
  }
  int Calls(const char* function) {
    return Fn<int (*)(const char*)>("FakeInstrument_Calls")(function);
  }
  // A scripted failure is used up by one call, so tests can script one function after another
  // without a reset.
  void FailNext(const char* function, int code) {
    Fn<void (*)(const char*, int)>("FakeInstrument_FailNext")(function, code);
  }

  platform::DynamicLibrary control;  // the same library, for its script
  CScriptedMessageBoxes boxes;
  CScriptedCoreHelper helper;
  ScriptedPrompt prompt;
};

TEST_F(ScannerTest, TheListOffersThePlaceholderAndTheEyeOne) {
  ScannerList list;
  list.Build();
  ASSERT_EQ(list.GetCount(), 2);
  CScanner* placeholder = list.GetScanner(0);
  EXPECT_STREQ(placeholder->GetName(), "Select Device...");
  EXPECT_EQ(placeholder->GetDeviceFlag(), 0);
  EXPECT_TRUE(placeholder->Connect());
  // Indexes past either end fall back to the placeholder, so a stale selection still yields a
  // scanner.
  EXPECT_EQ(list.GetScanner(7), placeholder);
  EXPECT_EQ(list.GetScanner(-1), placeholder);
  EXPECT_STREQ(list.GetScanner(1)->GetName(), "Eye-One Pro");
  EXPECT_EQ(list.GetScanner(1)->GetDeviceFlag(), 1);
  EXPECT_TRUE(list.GetScanner(1)->Connect());
  EXPECT_TRUE(boxes.alerts.empty());
  EXPECT_FALSE(list.InsertScanner(5, new CScanner("refused")));
}

TEST_F(ScannerTest, ConnectReportsEachFailureAndTriesAgainLater) {
  // A null script means that only the path is at fault. The path cases stop at different steps: an
  // unknown volume gives no URL, the .missing file is not found, a source file cannot be loaded as
  // a library, and the incomplete library loads but fails when its functions are bound.
  struct Case {
    std::string path;
    void (*script)(ScannerTest&);
    const char* alert;
  } cases[] = {
      {Hfs(FAKE_INSTRUMENT_LIBRARY),
       [](ScannerTest& t) { t.Fn<void (*)(int)>("FakeInstrument_SetConnected")(2); },
       "Device not connected"},
      {Hfs(FAKE_INSTRUMENT_LIBRARY),
       [](ScannerTest& t) { t.Fn<void (*)(const char*)>("FakeInstrument_SetDeviceType")("Other"); },
       "Cannot detect EyeOne Pro"},
      {Hfs(FAKE_INSTRUMENT_LIBRARY) + ".missing", nullptr, "Error finding SDK for EyeOne Pro"},
      {"NoSuchVolume:i1C.framework", nullptr, "Error building URL for EyeOne Pro (spec)"},
      {Hfs(FAKE_INSTRUMENT_INCOMPLETE_LIBRARY), nullptr, "Error loading API for EyeOne Pro"},
      {Hfs(PREPRESS_SOURCE_DIR "/tests/colour/fake-instrument/FakeInstrument.cpp"), nullptr,
       "Error loading SDK for EyeOne Pro"},
  };
  for (const auto& c : cases) {
    Fn<void (*)()>("FakeInstrument_Reset")();
    boxes.alerts.clear();
    CScannerEyeOnePro eyeOne;
    // The path belongs to the class, not the object, and is read on Connect, so setting it after
    // eyeOne was built still counts.
    CScannerEyeOnePro::SetLibraryPath(c.path.c_str());
    if (c.script != nullptr) c.script(*this);
    EXPECT_FALSE(eyeOne.Connect()) << c.alert;
    EXPECT_EQ(boxes.alerts, std::vector<std::string>{c.alert});

    // A later attempt starts again from the path.
    Fn<void (*)()>("FakeInstrument_Reset")();
    CScannerEyeOnePro::SetLibraryPath(Hfs(FAKE_INSTRUMENT_LIBRARY).c_str());
    // The same object is used again: a failed Connect must leave nothing half bound that keeps a
    // corrected path from working.
    EXPECT_TRUE(eyeOne.Connect()) << c.alert;
  }
}

TEST_F(ScannerTest, ChangingTheModeAsksForCalibrationAgain) {
  CScannerEyeOnePro eyeOne;
  ASSERT_TRUE(eyeOne.Connect());
  // One yes for the question whether to calibrate, then one OK for the calibration prompt and one
  // for the reading prompt.
  boxes.QueueAnswer(true);
  prompt.answers = {kPromptOK, kPromptOK};
  ASSERT_TRUE(eyeOne.MeasureReflectance());
  EXPECT_TRUE(eyeOne.IsCalibrated());
  ASSERT_EQ(prompt.opened.size(), 2u);
  EXPECT_EQ(prompt.opened[0].dialog, kCalibrationPromptDialog);
  EXPECT_EQ(prompt.opened[0].text,
            "Please place the EyeOne Pro on the white tile and press the button.");
  EXPECT_EQ(prompt.opened[1].dialog, kReadingPromptDialog);
  EXPECT_TRUE(prompt.opened[1].withInstrument);

  // The same mode: no question, one prompt.
  prompt.answers = {kPromptOK};
  ASSERT_TRUE(eyeOne.MeasureTintReflectance());
  EXPECT_EQ(boxes.questions.size(), 1u);

  // Emission is another mode, so the question comes back although the scanner is calibrated.
  boxes.QueueAnswer(true);
  prompt.answers = {kPromptOK, kPromptOK};
  ASSERT_TRUE(eyeOne.MeasureEmission());
  EXPECT_EQ(boxes.questions.size(), 2u);
  EXPECT_EQ(prompt.opened.back().text,
            "Please place the EyeOne Pro on the viewed patch and press the button to take a "
            "reading.");

  // Only the last mode's calibration is kept: going back to reflectance asks a third time.
  boxes.QueueAnswer(true);
  prompt.answers = {kPromptOK, kPromptOK};
  ASSERT_TRUE(eyeOne.MeasureReflectance());
  EXPECT_EQ(boxes.questions.size(), 3u);
  EXPECT_EQ(Calls("I1_Calibrate"), 3);
  EXPECT_EQ(Calls("I1_TriggerMeasurement"), 4);

  // Connecting again drops the calibration.
  ASSERT_TRUE(eyeOne.Connect());
  EXPECT_FALSE(eyeOne.IsCalibrated());
  EXPECT_TRUE(boxes.alerts.empty());
}

TEST_F(ScannerTest, CancelSkipsCalibrationOrEndsTheReadingSilently) {
  CScannerEyeOnePro eyeOne;
  ASSERT_TRUE(eyeOne.Connect());
  // Cancel on the question: an uncalibrated reading.
  prompt.answers = {kPromptOK};
  EXPECT_TRUE(eyeOne.MeasureAmbient());
  EXPECT_FALSE(eyeOne.IsCalibrated());
  EXPECT_EQ(Calls("I1_Calibrate"), 0);
  EXPECT_EQ(Calls("I1_TriggerMeasurement"), 1);
  EXPECT_EQ(prompt.opened.back().text,
            "Please remove the cap from the EyeOne Pro and press the button to take a reading.");

  // Cancel on the calibration prompt, then on the reading prompt.
  boxes.QueueAnswer(true);
  prompt.answers = {kPromptCancel};
  // Giving up the calibration prompt ends the whole measurement, unlike declining the question, so
  // no reading prompt follows.
  EXPECT_FALSE(eyeOne.MeasureAmbient());
  EXPECT_EQ(prompt.opened.back().text,
            "Please mount the ambient head and capon the Eye-One andand press the button.");
  prompt.answers = {kPromptCancel};
  // The question is declined here for want of an answer, so the one queued Cancel meets the
  // reading prompt. The counts below stay as they were.
  EXPECT_FALSE(eyeOne.MeasureAmbient());
  EXPECT_EQ(Calls("I1_Calibrate"), 0);
  EXPECT_EQ(Calls("I1_TriggerMeasurement"), 1);
  EXPECT_TRUE(boxes.alerts.empty());
}

TEST_F(ScannerTest, TheInstrumentsButtonAnswersThePrompt) {
  CScannerEyeOnePro eyeOne;
  ASSERT_TRUE(eyeOne.Connect());
  auto queueKey = Fn<void (*)(int)>("FakeInstrument_QueueKey");
  // Each pass of the prompt takes one key: the dialog stays pending and 4 is not a press, so
  // passes one and two go on and the 0 on the third ends the prompt. The calibration question goes
  // unanswered, so there is no other prompt to use up keys.
  queueKey(4);
  queueKey(4);
  queueKey(0);  // pressed on the third pass
  EXPECT_TRUE(eyeOne.MeasureReflectance());
  EXPECT_EQ(prompt.passes, 3);
  EXPECT_EQ(prompt.closed, 1);
  EXPECT_EQ(helper.modalChanges, (std::vector<bool>{true, false}));

  // Without an instrument only the dialog answers; overlong texts are refused.
  prompt.answers = {kPromptPending, kPromptOK};
  EXPECT_TRUE(ShowDevicePrompt("Ready?", nullptr, kReadingPromptDialog));
  EXPECT_FALSE(prompt.opened.back().withInstrument);
  size_t shown = prompt.opened.size();
  EXPECT_FALSE(ShowDevicePrompt(std::string(256, 'x').c_str(), &eyeOne, kReadingPromptDialog));
  EXPECT_EQ(prompt.opened.size(), shown);
}

TEST_F(ScannerTest, SpectraAreReadWithNegativeValuesAsZero) {
  CScannerEyeOnePro eyeOne;
  ASSERT_TRUE(eyeOne.Connect());
  float values[36];
  for (int i = 0; i < 36; ++i) values[i] = 0.01f * static_cast<float>(i);
  values[3] = -0.002f;
  // Not a number must become 0 as well; a plain test for values below 0 would let it through, as
  // comparisons with NaN are false.
  values[7] = std::nanf("");
  Fn<void (*)(const float*)>("FakeInstrument_SetSpectrum")(values);
  SpectralSample sample;
  sample.SetName("Cyan");
  ASSERT_TRUE(eyeOne.ReadSpectrum(sample));
  EXPECT_EQ(sample.GetValue(3), 0.0);
  EXPECT_EQ(sample.GetValue(7), 0.0);
  // Compared with the float 0.35 widened to double, since the double 0.35 differs from it in the
  // last places.
  EXPECT_EQ(sample.GetValue(35), static_cast<double>(0.35f));
  EXPECT_STREQ(sample.name, "Cyan");

  FailNext("I1_GetSpectrum", 9);
  // A new sample holds -1.0, so finding it afterwards shows that the failed read wrote nothing.
  SpectralSample untouched;
  EXPECT_FALSE(eyeOne.ReadSpectrum(untouched));
  EXPECT_EQ(untouched.GetValue(0), -1.0);
  EXPECT_EQ(boxes.alerts,
            std::vector<std::string>{"Error retrieving measurement: I1_GetSpectrum failed"});
}

TEST_F(ScannerTest, LibraryErrorsCarryTheLibrarysLastError) {
  CScannerEyeOnePro eyeOne;
  ASSERT_TRUE(eyeOne.Connect());
  struct Case {
    const char* function;
    bool calibrate;
    const char* alert;
  } cases[] = {
      {"I1_SetOption", false, "Error setting scan option: I1_SetOption failed"},
      {"I1_Calibrate", true, "Error calibrating device: I1_Calibrate failed"},
      {"I1_TriggerMeasurement", false,
       "Error triggering measurement: I1_TriggerMeasurement failed"},
  };
  for (const auto& c : cases) {
    boxes.alerts.clear();
    // An attempt that fails early can leave answers unread, which the next case would take for its
    // own.
    boxes.answers.clear();
    boxes.QueueAnswer(c.calibrate);
    prompt.answers = {kPromptOK, kPromptOK};
    FailNext(c.function, 3);
    EXPECT_FALSE(eyeOne.MeasureReflectance()) << c.function;
    // Exactly one alert: the step's own text, then the library's last error after the colon.
    EXPECT_EQ(boxes.alerts, std::vector<std::string>{c.alert});
  }

  // An instrument never connected answers without calling anything.
  gI1Functions = I1FunctionTable();
  CScannerEyeOneProCore unbound;
  boxes.alerts.clear();
  EXPECT_FALSE(unbound.MeasureReflectance());
  EXPECT_FALSE(unbound.IsButtonPressed());
  // The one alert comes from the measurement; asking for the button just answers false.
  EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Device not connected"});
}

}  // namespace
