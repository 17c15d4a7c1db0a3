#pragma once
// CWorkflowIconManager: which picture an output step shows in the workflow
// view (the icon the user chose for it, else the default of its device
// family, else its action's icon), the icons a step may choose from, and
// where a choice is stored (the step, or the catalogue action for icons the
// server keeps). Icons are indexes 1 to 55 (0 none); the image manager
// shows icon n as image id 5000 + n. A manager is built for one question.

#include <cstdint>
#include <vector>

class CWorkflowStep;
class CWFAction;

class CWorkflowIconManager {
 public:
  static constexpr int32_t kImageBase = 5000;
  static constexpr int32_t kLastIcon = 55;
  static constexpr int kNotInitialised = -25002;

  CWorkflowIconManager() = default;
  CWorkflowIconManager(CWorkflowStep* step, int32_t family, int32_t variant,
                       bool storeInCatalogue) {
    Init(step, family, variant, storeInCatalogue);
  }

  // -23010 without a step; -26007 without a catalogue; -20001 (and the step
  // forgotten) when the step's action is not in it.
  int Init(CWorkflowStep* step, int32_t family, int32_t variant, bool storeInCatalogue);
  // Action types 3, 21 and 29 have choices.
  bool HasChoices() const;
  int GetChoiceCount() const { return static_cast<int>(choices_.size()); }
  int32_t GetChoice(int position, bool asImageId) const;
  int32_t GetIcon(bool asImageId) const;
  // -25002 when not initialised.
  int SetIcon(int32_t value, bool valueIsImageId);
  // 0 when absent.
  int IndexOfChoice(int32_t icon) const;
  int SelectChoice(int position);
  // Appends an icon to the choices offered.
  void AddChoice(int32_t icon);
  int32_t DefaultIconForFamily(bool asImageId) const;
  bool IsChoiceAllowed(int32_t icon) const;

  static int32_t ToImageId(int32_t icon) { return icon == 0 ? 0 : icon + kImageBase; }
  static int32_t FromImageId(int32_t imageId) {
    return imageId < kImageBase ? 0 : imageId - kImageBase;
  }

  // The icon of an output step for the workflow view: a manager made for
  // the step with its own family and `variant`; 0 when its action is
  // unknown.
  static int32_t OutputIconOf(CWorkflowStep& step, bool asImageId, int32_t variant);

 private:
  void BuildChoices();

  std::vector<int32_t> choices_;
  bool initialised_ = false;
  bool storeInCatalogue_ = false;
  uint32_t actionId_ = 0;
  int32_t family_ = 0;
  int32_t actionIcon_ = 0;
  CWorkflowStep* step_ = nullptr;
  int32_t variant_ = 1;
};
