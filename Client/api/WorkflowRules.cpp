/*
 * Holds the decisions behind the workflow list and the editor's general tab as plain functions
 * over values. Action ids are looked up in a fixed table; a duplicate's name is built from a
 * trimmed base, a word and a rising number until a callback accepts it. For the general tab,
 * ConfigureGeneralTab fills the controls and corrects settings that cannot stand together, finding
 * the send-to workflow through ChooseWorkflow, and ProcessGeneralTab carries a control's value
 * back. ReadTypedCopies and GeneralNumbersRefusal judge typed numbers and answer a bad one with a
 * sentence.
 */
#include "Client/api/WorkflowRules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Common/Workflows/WorkflowDB.h"

namespace wfrules {

namespace {

// One row of kTypes, found by position alone: the row number is the action type, so no row can be
// moved or left out. A panel of 0 may still come with a picture of its own, as in row 5 (image
// 3002).
struct TypeEntry {
  int32_t panel;
  int32_t image;
};

// Action types 1 to 31; type 21's panel type comes from the device family.
constexpr TypeEntry kTypes[32] = {
    {0, 3050},                                                               // 0 (unused)
    {1, 3000},  {2, 3006},  {3, 3008},  {4, 3020},  {0, 3002},  {0, 3050},   // 1-6
    {5, 3013},  {4, 3020},  {0, 3050},  {0, 3050},  {29, 3029}, {28, 3027},  // 7-12
    {6, 3010},  {27, 3026}, {8, 3015},  {9, 3014},  {10, 3016}, {11, 3017},  // 13-18
    {12, 3012}, {13, 3006}, {14, 3008}, {0, 3050},  {19, 3018}, {20, 3019},  // 19-24
    {4, 3020},  {21, 3021}, {22, 3022}, {23, 3023}, {24, 3009}, {25, 3024},  // 25-30
    {26, 3025},                                                              // 31
};

// The type sits in the high 16 bits: id 0x00150007 gives type 21, whatever the low half holds.
// Type 0 and types above 31 give null, which both callers turn into their own fallback, so the
// table is not read outside its 32 rows.
const TypeEntry* EntryOf(uint32_t actionId) {
  const uint32_t type = actionId >> 16;
  return type >= 1 && type <= 31 ? &kTypes[type] : nullptr;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Where character `n` (from 0) of a UTF-8 text begins; the size after the
// last.
size_t ByteOffsetOfCharacter(const std::string& text, size_t n) {
  // Bytes of the form 10xxxxxx continue a character and are passed over, so a cut made at the
  // answer does not split one. In "aéb" the characters begin at bytes 0, 1 and 3: n = 2 answers 3,
  // and n = 3 answers the size, 4.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == n) return i;
  }
  return text.size();
}

int32_t IntegerOf(const std::string& text) {
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

size_t CharacterCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Being switched off outranks offline, and offline outranks the rest; the lock picks the second
// picture where there is a pair. Disabled actions therefore show (1002) only on a workflow that is
// enabled, online and unlocked.
int32_t WorkflowStateImage(bool enabled, bool actionsOffline, bool locked, bool actionsDisabled) {
  if (!enabled) return locked ? 1006 : 1005;
  if (actionsOffline) return locked ? 1004 : 1003;
  if (locked) return 1001;
  return actionsDisabled ? 1002 : 1000;
}

int32_t PanelTypeForActionID(uint32_t actionId, uint32_t deviceFamily) {
  const TypeEntry* entry = EntryOf(actionId);
  if (!entry) return 0;
  if (actionId >> 16 == 21) {
    switch (deviceFamily) {
      case 48:
      case 51:
      case 53:
        return 15;
      case 49:
        return 17;
      case 50:
      case 52:
        return 16;
      default:
        return 14;
    }
  }
  return entry->panel;
}

int32_t ImageForActionID(uint32_t actionId) {
  const TypeEntry* entry = EntryOf(actionId);
  return entry ? entry->image : 3050;
}

namespace {

// The name without the suffix an earlier duplicate gave it, cut so that
// the result fits 63 characters.
std::string DuplicateBase(const std::string& name, const std::string& word) {
  std::string base = name;
  // Only a suffix the duplicate naming itself made is dropped: " <word>" or
  // " <word> <number>" at the end; the word elsewhere in a name stays.
  const std::string marker = " " + word;
  // end marks where the word has to stop. For "Job copy 3" with the word "copy", the digits after
  // the last blank move it from 10 to 8; " copy" is found just before it, and the base is cut to
  // "Job " with its blank, which StemOf then does not add again.
  size_t end = base.size();
  const size_t lastBlank = base.rfind(' ');
  if (lastBlank != std::string::npos && AllDigits(base.substr(lastBlank + 1))) end = lastBlank;
  if (end >= marker.size() && base.compare(end - marker.size(), marker.size(), marker) == 0)
    base.resize(end - marker.size() + 1);
  // Lengths in characters, as the name rule counts them.
  const size_t baseLength = CharacterCount(base);
  const size_t wordLength = CharacterCount(word);
  // Room is kept for two blanks, the word and a number of up to six digits. A base of 63
  // characters with the word "copy" keeps 63 - 4 - 8 = 51, and 51 + 4 + 8 is 63 again.
  if (baseLength + wordLength + 7 >= 64) {
    const size_t keep = baseLength > wordLength + 8 ? baseLength - wordLength - 8 : 0;
    base.resize(ByteOffsetOfCharacter(base, keep));
  }
  return base;
}

std::string StemOf(std::string base, const std::string& word) {
  if (base.empty() || base.back() != ' ') base += ' ';
  return base + word + " ";
}

}  // namespace

std::string DuplicateStem(const std::string& name, const std::string& word) {
  return StemOf(DuplicateBase(name, word), word);
}

std::string DuplicateName(const std::string& name, const std::string& word,
                          const std::function<bool(const std::string&)>& accepted,
                          const std::function<size_t(const std::string&)>& fieldBytes) {
  const auto bytes = [&](const std::string& text) {
    return fieldBytes ? fieldBytes(text) : text.size();
  };
  std::string base = DuplicateBase(name, word);
  std::string candidate;
  // A base shortened for one number stays short for the next ones, since it lives outside the
  // loop. A candidate equal to name is passed over without asking accepted.
  for (int n = 1; n <= 999999; ++n) {
    const std::string number = std::to_string(n);
    candidate = StemOf(base, word) + number;
    // A name of wide characters fits 63 characters but not the field's
    // bytes: the base loses whole characters from its end until it does.
    while (bytes(candidate) > CWorkflowDB::kMostNameBytes && !base.empty()) {
      base.resize(ByteOffsetOfCharacter(base, CharacterCount(base) - 1));
      candidate = StemOf(base, word) + number;
    }
    if (candidate != name && accepted(candidate)) break;
  }
  return candidate;
}

// ---- Pop-ups ------------------------------------------------------------------------

std::optional<int32_t> PopUp::SelectedTag() const {
  if (selected < 0 || static_cast<size_t>(selected) >= items.size()) return std::nullopt;
  return items[static_cast<size_t>(selected)].second;
}

std::optional<std::string> PopUp::SelectedTitle() const {
  if (selected < 0 || static_cast<size_t>(selected) >= items.size()) return std::nullopt;
  return items[static_cast<size_t>(selected)].first;
}

// The first item wins when several share the tag. A miss clears the selection instead of keeping
// the old one, and ConfigureGeneralTab takes the false as its sign to add an item.
bool PopUp::SelectTag(int32_t tag) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].second == tag) {
      selected = static_cast<int>(i);
      return true;
    }
  }
  selected = -1;
  return false;
}

bool PopUp::SelectTitle(const std::string& title) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].first == title) {
      selected = static_cast<int>(i);
      return true;
    }
  }
  selected = -1;
  return false;
}

// ---- Choices of another workflow ---------------------------------------------------

WorkflowChoice ChooseWorkflow(const std::vector<std::pair<std::string, int32_t>>& items,
                              const std::string& storedName, std::optional<int32_t> storedId,
                              std::optional<int32_t> shownId,
                              const std::function<std::string(const std::string&)>& kept) {
  const auto indexOf =
      [&items](const std::function<bool(const std::pair<std::string, int32_t>&)>& matches) {
        for (size_t i = 0; i < items.size(); ++i)
          if (matches(items[i])) return static_cast<int>(i);
        return -1;
      };
  const auto named = [&](const std::string& title) {
    return title == storedName || (kept && kept(title) == storedName);
  };
  const bool stored = storedId.has_value() || !storedName.empty();
  if (items.empty()) return {-1, stored ? ChoiceFate::kLost : ChoiceFate::kUnset};
  // A known id settles the choice with no fallback to the name. With items A (1) and B (2), a
  // choice stored as "A" with id 2 selects B as renamed; one stored as "A" with id 3 is lost and
  // gets item 0, although an item A is offered.
  if (storedId) {
    const int found = indexOf([&](const auto& item) { return item.second == *storedId; });
    if (found < 0) return {0, ChoiceFate::kLost};
    const bool same = storedName.empty() || named(items[static_cast<size_t>(found)].first);
    return {found, same ? ChoiceFate::kKept : ChoiceFate::kRenamed};
  }
  // The full title is tried before the shortened one, so an exact match is preferred over a title
  // that agrees only after kept has cut it.
  int found = indexOf([&](const auto& item) { return item.first == storedName; });
  if (found < 0 && kept) found = indexOf([&](const auto& item) { return named(item.first); });
  if (found >= 0) return {found, ChoiceFate::kKept};
  if (shownId) {
    found = indexOf([&](const auto& item) { return item.second == *shownId; });
    if (found >= 0) return {found, ChoiceFate::kRenamed};
  }
  return {0, stored ? ChoiceFate::kLost : ChoiceFate::kUnset};
}

std::string ChoiceSentence(const std::string& what, ChoiceFate fate, const std::string& stored,
                           const std::string& now, const std::string& consequence,
                           std::optional<int32_t> storedId) {
  const std::string workflow = !stored.empty() ? "the workflow \"" + stored + "\""
                               : storedId      ? "the workflow with id " + std::to_string(*storedId)
                                               : std::string("the chosen workflow");
  switch (fate) {
    case ChoiceFate::kRenamed:
      return what + ": " + workflow + " is now called \"" + now +
             "\"; the new name is saved with this workflow.";
    case ChoiceFate::kLost:
      return what + ": " + workflow +
             " is no longer on the server (another client renamed or deleted it); " +
             (!consequence.empty() ? consequence
              : now.empty()        ? "no other workflow can take its place."
                                   : "\"" + now + "\" is chosen in its place.");
    case ChoiceFate::kKept:
    case ChoiceFate::kUnset:
      break;
  }
  return {};
}

// ---- The general tab ------------------------------------------------------------------

ChoiceFate ConfigureGeneralTab(GeneralSettings& s, const std::vector<WorkflowEntry>& workflows,
                               GeneralTabControls& c) {
  ChoiceFate fate = ChoiceFate::kKept;
  if (c.workflowName) *c.workflowName = s.name;
  if (c.priority && !c.priority->SelectTag(s.priority)) {
    c.priority->items.emplace_back(std::to_string(s.priority), s.priority);
    c.priority->selected = static_cast<int>(c.priority->items.size()) - 1;
  }
  if (c.getAhead) *c.getAhead = std::to_string(s.getAhead);
  const bool canSend = workflows.size() >= 2;
  // Read before the corrections below, because the answer has to tell of sending that was in
  // effect when the tab was filled, even if it is switched off here.
  const bool sending = s.sendTo;
  if (c.sendToWorkflow) {
    if (!canSend) s.sendTo = false;
    c.sendToWorkflow->enabled = canSend;
    c.sendToWorkflow->on = s.sendTo;
  }
  if (c.workflowList) {
    PopUp& list = *c.workflowList;
    list.items.clear();
    for (const WorkflowEntry& w : workflows) {
      if (w.name != s.name) list.items.emplace_back(w.name, w.id);
    }
    // By the id while it is known (the name may have changed since, or
    // another workflow may have taken it), else by the name.
    const WorkflowChoice choice = ChooseWorkflow(list.items, s.sendToName, s.sendToId);
    list.selected = choice.index;
    if (choice.index >= 0) {
      s.sendToName = list.items[static_cast<size_t>(choice.index)].first;
      s.sendToId = list.items[static_cast<size_t>(choice.index)].second;
    }
    if (choice.fate == ChoiceFate::kLost || choice.fate == ChoiceFate::kUnset) {
      // The send-to workflow is gone: offer the first one, switched off.
      s.sendTo = false;
      if (c.sendToWorkflow) c.sendToWorkflow->on = false;
    }
    if (sending) fate = canSend ? choice.fate : ChoiceFate::kLost;
    if (fate == ChoiceFate::kUnset) fate = ChoiceFate::kLost;
    list.enabled = canSend && s.sendTo;
  }
  // Archive and delete read s.sendTo as the blocks above left it, so they have to come after them.
  // While sending is on, archiving is switched off and the delete mode is held at 2; once sending
  // is lost, both controls are open again.
  if (c.archive) {
    if (s.sendTo) s.archive = false;
    c.archive->enabled = !s.sendTo;
    c.archive->on = s.archive;
  }
  if (c.deleteWF) {
    if (s.sendTo) s.deleteMode = 2;
    c.deleteWF->enabled = !s.sendTo;
    c.deleteWF->selectedTag = s.deleteMode;
  }
  if (c.copyCount) *c.copyCount = std::to_string(s.copies);
  if (c.disableOnError) c.disableOnError->on = s.disableOnError != 0;
  return fate;
}

// Stores at most one control per call. Name, get-ahead and copies are passed over when they bring
// nothing new to store, while the other controls answer 1 whenever they are given, changed or not,
// and a control further down is then not reached.
int ProcessGeneralTab(GeneralSettings& s, const GeneralTabControls& c) {
  if (c.workflowName && *c.workflowName != s.name) {
    s.name = *c.workflowName;
    return 1;
  }
  if (c.priority) {
    if (auto tag = c.priority->SelectedTag()) s.priority = *tag;
    return 1;
  }
  if (c.getAhead && IntegerOf(*c.getAhead) != s.getAhead) {
    s.getAhead = IntegerOf(*c.getAhead);
    return 1;
  }
  if (c.sendToWorkflow) {
    s.sendTo = c.sendToWorkflow->on;
    return 1;
  }
  if (c.workflowList) {
    if (auto title = c.workflowList->SelectedTitle()) s.sendToName = *title;
    if (auto tag = c.workflowList->SelectedTag()) s.sendToId = *tag;
    return 1;
  }
  if (c.archive) {
    s.archive = c.archive->on;
    return 1;
  }
  if (c.deleteWF) {
    if (c.deleteWF->selectedTag) s.deleteMode = *c.deleteWF->selectedTag;
    return 1;
  }
  if (c.copyCount) {
    if (const std::optional<uint32_t> copies = ReadTypedCopies(*c.copyCount, s.copies).store) {
      s.copies = *copies;
      return 1;
    }
  }
  if (c.disableOnError) {
    s.disableOnError = c.disableOnError->on ? 1 : 0;
    return 1;
  }
  return 0;
}

namespace {

// A whole number (blanks around, a sign allowed), held to +-2^40; none for
// any other text.
std::optional<int64_t> WholeNumberOf(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  if (i > end) return std::nullopt;
  int64_t value = 0;
  for (; i <= end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // The cap keeps value * 10 far from overflowing 64 bits however many digits follow. It also
    // lies outside both 32-bit ranges, so a capped number is still refused by the callers:
    // "99999999999999" ends as 1099511627776.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 40);
  }
  return negative ? -value : value;
}

}  // namespace

TypedCopies ReadTypedCopies(const std::string& text, uint32_t held) {
  const std::optional<int64_t> value = WholeNumberOf(text);
  // Equality is tested before the range, so a held 3000000000 typed back unchanged is not refused.
  // With 3 held, " +5 " stores 5 and "2.5" is refused.
  if (value && *value == held) return {};
  if (!value || *value < 0 || *value > kMostTypedCopies)
    return {.refusal = "The number of copies must be a whole number from 0 to " +
                       std::to_string(kMostTypedCopies) + "."};
  return {.store = static_cast<uint32_t>(*value)};
}

std::string GeneralNumbersRefusal(const GeneralTabControls& c, uint32_t heldCopies) {
  if (c.copyCount) {
    if (std::string why = ReadTypedCopies(*c.copyCount, heldCopies).refusal; !why.empty())
      return why;
  }
  if (c.getAhead) {
    const std::optional<int64_t> value = WholeNumberOf(*c.getAhead);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
      return "The get-ahead count must be a whole number from -2147483648 to 2147483647.";
  }
  return {};
}

}  // namespace wfrules
