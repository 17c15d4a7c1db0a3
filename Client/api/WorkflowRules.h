#pragma once
// The rules of the workflow operations that need no server: the state
// picture of a workflow in the workflow column, the editor panel and the
// picture of an action type, the name a duplicate receives, and the
// workflow editor's general tab (nine controls, each of which may be
// absent) over a plain record of the workflow's general settings.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wfrules {

// The characters of a UTF-8 text.
size_t CharacterCount(const std::string& text);

// Image ids 1000 to 1006, chosen enabled first, then offline, locked and
// disabled.
int32_t WorkflowStateImage(bool enabled, bool actionsOffline, bool locked, bool actionsDisabled);

// By the action type (the id's high 16 bits); outside 1..31: panel type 0
// and image 3050. Type 21 takes its panel type from the device family.
int32_t PanelTypeForActionID(uint32_t actionId, uint32_t deviceFamily);
int32_t ImageForActionID(uint32_t actionId);

// Names of a duplicate: a trailing " <word>" or " <word> <number>" of
// `name` is dropped, the base is shortened so that the result fits 63
// characters, and "<base> <word> <n>" is tried for n = 1, 2, ... up to
// 999999; the first candidate `accepted` allows that differs from `name`
// is the answer (the last candidate when none is). `fieldBytes` measures a
// candidate as the server's name field holds it (its bytes in the client's
// encoding; without it, its UTF-8 bytes): the base is cut further, at whole
// characters, until the candidate takes at most 63 bytes.
std::string DuplicateStem(const std::string& name, const std::string& word);
std::string DuplicateName(const std::string& name, const std::string& word,
                          const std::function<bool(const std::string&)>& accepted,
                          const std::function<size_t(const std::string&)>& fieldBytes = {});

// ---- Choices of another workflow ---------------------------------------------------
// The general tab's send-to workflow and a step's copy, page filter,
// preflight, booklet and destination workflows are kept by the workflow's
// id, by its name, or by both. Another client may rename or delete that
// workflow, with this one's editor open or not; the menu filled again then
// offers it under its new name, or no more.

enum class ChoiceFate {
  kKept,     // offered as stored
  kRenamed,  // the stored workflow, offered under another name
  kLost,     // no longer offered: the first item takes its place
  kUnset,    // nothing was stored: the first item is the default
};

struct WorkflowChoice {
  int index = -1;  // the item to select; -1 in an empty menu
  ChoiceFate fate = ChoiceFate::kKept;
  // The caller stores the selected item's title and id in place of what
  // the choice held.
  bool Stores() const { return index >= 0 && fate != ChoiceFate::kKept; }
};

// `items`: the menu's titles with their workflow ids. `storedId`: the id the
// choice keeps, when it keeps one: an id no longer offered is a workflow gone,
// even if another workflow took its name; found under a name other than
// `storedName` (when one is kept), it was renamed. Without an id the choice
// is found by `storedName` (as `kept` cuts a title, when given), and then by
// `shownId`, the id the menu showed before it was filled again, so that an
// open editor follows a rename. An empty menu selects nothing; its fate is
// kLost for a choice that was stored.
WorkflowChoice ChooseWorkflow(const std::vector<std::pair<std::string, int32_t>>& items,
                              const std::string& storedName, std::optional<int32_t> storedId,
                              std::optional<int32_t> shownId = std::nullopt,
                              const std::function<std::string(const std::string&)>& kept = {});

// What the operator is told of a choice renamed or lost: `what` names the
// control, `stored` the workflow as the choice knew it (its name; without
// one, its id), `now` the item the menu shows in its place; `consequence`
// ends a lost choice's sentence (by default the item chosen in its place).
// Empty for kKept and kUnset.
std::string ChoiceSentence(const std::string& what, ChoiceFate fate, const std::string& stored,
                           const std::string& now, const std::string& consequence = {},
                           std::optional<int32_t> storedId = std::nullopt);

// ---- The general tab ------------------------------------------------------------

struct CheckBox {
  bool on = false;
  bool enabled = true;
};

// A pop-up of titled items, each with a tag; -1 selects nothing.
struct PopUp {
  std::vector<std::pair<std::string, int32_t>> items;
  int selected = -1;
  bool enabled = true;

  std::optional<int32_t> SelectedTag() const;
  std::optional<std::string> SelectedTitle() const;
  bool SelectTag(int32_t tag);
  bool SelectTitle(const std::string& title);
};

// A radio matrix of cells, each with a tag.
struct RadioMatrix {
  std::vector<int32_t> cellTags;
  std::optional<int32_t> selectedTag{};
  bool enabled = true;
};

// The controls the editor passes; an absent one is passed over.
struct GeneralTabControls {
  std::optional<std::string> workflowName{};
  std::optional<PopUp> priority{};
  std::optional<std::string> getAhead{};
  std::optional<CheckBox> sendToWorkflow{};
  std::optional<PopUp> workflowList{};
  std::optional<CheckBox> archive{};
  std::optional<RadioMatrix> deleteWF{};
  std::optional<std::string> copyCount{};
  std::optional<CheckBox> disableOnError{};
};

// What the general tab shows of a workflow.
struct GeneralSettings {
  std::string name{};
  int32_t priority = 0;
  int32_t getAhead = 0;
  bool sendTo = false;
  std::string sendToName{};
  // The send-to workflow's id, once the list has chosen it: the list finds
  // it by the id while it is known, so that a rename does not lose it.
  std::optional<int32_t> sendToId{};
  bool archive = false;
  int32_t deleteMode = 0;
  // The server's field is unsigned 32-bit; the tabs take 0 to
  // kMostTypedCopies, and show a number beyond it as it is held.
  uint32_t copies = 0;
  int32_t disableOnError = 0;
};

// A stored workflow as the workflow list offers it.
struct WorkflowEntry {
  std::string name;
  int32_t id = 0;
};

// Fills the controls from the settings; the send-to, archive and delete
// corrections are made in the settings as well, and the send-to name and id
// become those of the item the list selects (a send-to workflow gone
// switches sending off). A priority the pop-up has no item for gets an item
// of its own, titled with its number, so that the stored value shows and
// stays as it is until the operator picks another. Answers what became of
// a send-to choice in effect: kKept while sending is off or the list is not
// passed; kLost also when no other workflow is left to send to.
ChoiceFate ConfigureGeneralTab(GeneralSettings& settings,
                               const std::vector<WorkflowEntry>& workflows,
                               GeneralTabControls& controls);
// Stores the first control given that changed anything: 1, else 0.
int ProcessGeneralTab(GeneralSettings& settings, const GeneralTabControls& controls);
// The most copies a tab takes typed: both tabs' fields hold a signed 32-bit
// number.
inline constexpr uint32_t kMostTypedCopies = 2147483647;

// A copy count typed on any tab against the copies the workflow holds: a
// whole number from 0 to kMostTypedCopies other than the one held is to be
// stored; the held number itself (as the tabs show it, also one beyond
// that range) stores nothing; any other text is refused in a sentence.
struct TypedCopies {
  std::optional<uint32_t> store{};
  std::string refusal{};
};
TypedCopies ReadTypedCopies(const std::string& text, uint32_t held);

// Why the general tab's copy count or get-ahead text cannot be stored, in a
// sentence; empty when both are whole numbers within their fields (copies as
// ReadTypedCopies takes them against `heldCopies`, get-ahead a signed
// 32-bit number). Such a text is never cut or wrapped to fit.
std::string GeneralNumbersRefusal(const GeneralTabControls& controls, uint32_t heldCopies);

}  // namespace wfrules
