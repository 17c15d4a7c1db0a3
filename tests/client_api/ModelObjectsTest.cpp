// The main window's model objects: a new job's values, the windows a job or
// a device closes when it goes, and the drag form of job, step and file rows.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/ModelObjects.h"

namespace {

// A window that records its closing and, as the real ones do, clears the
// model object's reference from inside its close.
class RecordingWindow : public ClientWindowRef {
 public:
  RecordingWindow(std::string name, std::vector<std::string>& closed, std::function<void()> onClose)
      : name_(std::move(name)), closed_(closed), onClose_(std::move(onClose)) {}
  // Nothing here guards against a second call: closing a window twice puts its name in the list
  // twice, which is how the tests notice it.
  void closeWindow() override {
    closed_.push_back(name_);
    // Calling an empty std::function throws, so a window without a callback only records its name.
    if (onClose_) onClose_();
  }

 private:
  std::string name_;
  std::vector<std::string>& closed_;
  std::function<void()> onClose_;
};

// The job gets plain pointers to these windows, and the callbacks hold a reference to the job. The
// windows therefore have to be alive while the job is closed or destroyed, since its destructor
// calls into them.
struct JobWindows {
  explicit JobWindows(Job& job)
      : info("info", closed, [&job] { job.removeInfoWindow(); }),
        remap("remap", closed, [&job] { job.removeRemapInkWindow(); }),
        adjust("adjust", closed, [&job] { job.removeAdjustSpotColorsWindow(); }),
        output("output", closed, [&job] { job.removeOutputOptionsWindow(); }) {
    // Set in another order than they close.
    job.setOutputOptionsWindow(&output);
    job.setAdjustSpotColorsWindow(&adjust);
    job.setJobInfoWindow(&info);
    job.setRemapInkWindow(&remap);
  }
  // Declared before the windows, so it is built before and destroyed after the objects that keep a
  // reference to it.
  std::vector<std::string> closed;
  RecordingWindow info, remap, adjust, output;
};

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// EXPECT is used because gtest's ASSERT macros need a function returning void. Parsing "null" when
// there is no text avoids reading an absent value, and the returned pointer frees the whole tree.
Json DragDictionary(const Job& job) {
  const auto text = job.pasteboardPropertyListForType(kJobPasteboardType);
  EXPECT_TRUE(text.has_value());
  return Json(cJSON_Parse(text ? text->c_str() : "null"), cJSON_Delete);
}

}  // namespace

TEST(ModelObjects, NewObjectsHoldTheValuesOfANewRow) {
  const Job job;
  EXPECT_EQ(job.jobNumber(), -1);
  EXPECT_EQ(job.jobWorkflowID(), -1);
  EXPECT_EQ(job.jobItemType(), 0);
  EXPECT_EQ(job.jobStepID(), 0u);
  EXPECT_EQ(job.jobOutputFileType() + job.jobOutputFileColor() + job.jobOutputFilePageNo(), 0u);
  EXPECT_FALSE(job.jobLocked() || job.jobFlagged() || job.jobEditedWF() ||
               job.simpleInkInterface());
  // The joined string is empty only if each of the four is, so one comparison covers them all.
  EXPECT_EQ(job.jobName() + job.jobNameRaw() + job.jobFileName() + job.jobField4(), "");
  EXPECT_EQ(job.jobInfoWindow(), nullptr);
  EXPECT_EQ(Job::initJob().jobItemType(), Job::kJob);
  EXPECT_EQ(Job::initStep().jobItemType(), Job::kStep);
  const Job file = Job::initFile();
  EXPECT_EQ(file.jobItemType(), Job::kFile);
  // The factory sets the row type but assigns no number; the caller has to do that.
  EXPECT_EQ(file.jobNumber(), -1);
  EXPECT_EQ(WorkflowObj{}.workflowID, -1);
}

TEST(ModelObjects, DestroyingAJobClosesItsWindowsInOrderEachOnce) {
  std::vector<std::string> closed;
  {
    auto job = std::make_unique<Job>();
    JobWindows windows(*job);
    // The job is destroyed by hand while `windows` still exists. Left to the end of the block it
    // would go after them, as it was declared first, and would call windows that are gone.
    job.reset();
    closed = windows.closed;
  }
  EXPECT_EQ(closed, (std::vector<std::string>{"info", "remap", "adjust", "output"}));
}

TEST(ModelObjects, AWindowClosedByItselfIsNotClosedAgain) {
  auto job = std::make_unique<Job>();
  JobWindows windows(*job);
  // The callback makes the job drop its pointer, so neither closeWindows() nor the destructor
  // reaches this window again. A repeated close would show as a fifth name in the list.
  windows.info.closeWindow();  // the user closes the information window
  windows.remap.closeWindow();
  // Removing the job's node closes the rest; destroying it then closes nothing.
  job->closeWindows();
  job.reset();
  EXPECT_EQ(windows.closed, (std::vector<std::string>{"info", "remap", "adjust", "output"}));
}

TEST(ModelObjects, ADeviceClosesItsMonitor) {
  std::vector<std::string> closed;
  // The monitor is built before its device, so the callback captures this variable by reference
  // and reads it when closing. It has to point at the live device by then, and is set again for
  // the second one.
  DeviceObj* current = nullptr;
  RecordingWindow monitor("monitor", closed, [&current] { current->removeDeviceWindow(); });
  auto device = std::make_unique<DeviceObj>();
  current = device.get();
  device->setDeviceMonitorWindow(&monitor);
  device.reset();
  EXPECT_EQ(closed, std::vector<std::string>{"monitor"});

  // A monitor that closed first is forgotten.
  closed.clear();
  device = std::make_unique<DeviceObj>();
  current = device.get();
  device->setDeviceMonitorWindow(&monitor);
  monitor.closeWindow();
  device.reset();
  EXPECT_EQ(closed, std::vector<std::string>{"monitor"});
}

TEST(ModelObjects, DragFormsOfJobStepAndFileRows) {
  EXPECT_EQ(Job::writableTypesForPasteboard(),
            (std::vector<std::string>{kJobPasteboardType, kPlainTextPasteboardType}));
  EXPECT_EQ(Job::writingOptionsForType(kJobPasteboardType), 0);

  Job job = Job::initJob();
  job.setJobNumber(42);
  job.setJobNameRaw("Brochure");
  // The display name differs from the raw one on purpose, so that the plain text check below can
  // tell which of them was used.
  job.setJobName("Brochure (*)");
  Json dict = DragDictionary(job);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobid")->valueint, 42);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobtype")->valueint, 1);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobstepid")->valuedouble, 0);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobfilename"), nullptr);
  // Plain text is the raw name, never the display name.
  EXPECT_EQ(job.pasteboardPropertyListForType(kPlainTextPasteboardType), "Brochure");
  EXPECT_EQ(job.pasteboardPropertyListForType("image/png"), std::nullopt);

  Job step = Job::initStep();
  step.setJobNumber(42);
  // 0xFFFF0001 is 4294901761, above the largest 32-bit int, so the check below reads valuedouble,
  // which holds it exactly; valueint could not.
  step.setJobStepID(0xFFFF0001u);  // handles use the full unsigned range
  dict = DragDictionary(step);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobtype")->valueint, 2);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobstepid")->valuedouble, 4294901761.0);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobfilename"), nullptr);

  Job file = Job::initFile();
  file.setJobNumber(42);
  file.setJobStepID(7);
  file.setJobFileName("Brochure_p1_Cyan.tif");
  dict = DragDictionary(file);
  EXPECT_EQ(cJSON_GetObjectItem(dict.get(), "jobtype")->valueint, 3);
  // This points into the tree owned by `dict` and is valid only until `dict` is reassigned or
  // destroyed.
  const cJSON* name = cJSON_GetObjectItem(dict.get(), "jobfilename");
  ASSERT_TRUE(cJSON_IsString(name));
  EXPECT_STREQ(name->valuestring, "Brochure_p1_Cyan.tif");
}
