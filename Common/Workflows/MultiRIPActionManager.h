#pragma once
// CMultiRIPActionManager: a server may run several RIPs of one kind
// (platforms), each with several instances, and offer a RIP action and a
// direct-output action for each instance. The manager groups those actions
// by the numbers at the end of their step names ("RIP_12": platform 1,
// instance 2; "RIP_123": platform 12, instance 3), tells which instances
// the siblings of a workflow's step use, and rebuilds that group of
// siblings from the instances the user selects. It is made for one editor
// action and dropped after it.

#include <cstdint>
#include <string>
#include <vector>

class CWFActionDB;
class CWorkflow;

class CMultiRIPActionManager {
 public:
  static constexpr int kNoSuchInstance = -23010;
  static constexpr int kNoWorkflow = -23004;
  static constexpr int kCannotApply = -23032;

  struct Instance {
    int32_t number = 0;
    uint32_t ripActionId = 0;
    uint32_t directActionId = 0;
    bool enabled = false;
    // A sibling of the target step uses this instance.
    bool inUse = false;
    std::string ripStepName;
    std::string directStepName;
  };

  struct Platform {
    // The RIP actions' prefix followed by the platform number.
    std::string baseName;
    // The direct-output actions' prefix; empty until one is paired.
    std::string displayName;
    int32_t number = 0;
    std::vector<Instance> instances;  // index: instance number - 1
  };

  // The table of the registered catalogue; with a workflow and one of its
  // steps, the instances its siblings use are marked. The workflow is a
  // stored one, or with `jobWorkflow` the own copy of the job of that
  // number: both are found and treated alike.
  CMultiRIPActionManager();
  CMultiRIPActionManager(int32_t workflowId, uint32_t stepHandle, bool jobWorkflow = false);

  void Refresh();

  int GetPlatformCount() const { return static_cast<int>(platforms_.size()); }
  // The platform's prefix (its display name, else its base name, up to the
  // last underscore), followed by its number unless `prefixOnly`; empty for
  // an unknown platform or an empty name.
  std::string GetPlatformName(int platform, bool prefixOnly) const;
  // An empty record when either number is out of range.
  Instance GetInstance(int platform, int instance) const;
  // The platform one of whose instances has that RIP or direct-output
  // action; 0 for id 0 and when none.
  int PlatformOfAction(uint32_t actionId) const;
  bool HasInstanceInUse(int platform) const;
  // False for numbers out of range (0 is not checked); else whether every
  // instance of every platform has both actions.
  bool IsComplete(int instance, int platform) const;
  // -23010 for numbers out of range or a name that does not take part.
  int SetEnabled(int platform, int instance, bool on);
  int SetEnabledByName(const std::string& stepName, bool on);

  // The workflow exists and is being edited, the target step and its parent
  // exist, and no sibling has sub-steps.
  bool CanApply() const;
  // Replaces the target step and its siblings with one step per enabled
  // instance (its RIP action, or its direct-output action unless
  // `useRipActions`), synchronised, with the target's page setup and
  // output device; the first becomes the target. -23032 when it cannot
  // apply; else the result of the last step added (0 when none).
  int ApplySelection(bool useRipActions);

  int32_t GetWorkflowId() const { return workflowId_; }
  bool IsJobWorkflow() const { return jobWorkflow_; }
  uint32_t GetStepHandle() const { return stepHandle_; }

 private:
  void AddRipAction(uint32_t id, const std::string& stepName);
  void PairDirectAction(uint32_t id, const std::string& stepName);
  Instance* Find(int platform, int instance);
  CWorkflow* Workflow() const;

  std::vector<Platform> platforms_;
  CWFActionDB* catalogue_;
  int32_t workflowId_ = -1;
  uint32_t stepHandle_ = 0;
  bool jobWorkflow_ = false;
};
