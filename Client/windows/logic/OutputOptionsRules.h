#pragma once
// What the output options window computes from a job's stored options and
// from what the operator types: the values it opens with, the page range
// check and when OK may be pressed. Free of Qt.

#include <cstdint>
#include <string>

#include "Client/api/JobCommands.h"

namespace outputoptions {

// The integer at the start of a text (leading blanks and a sign allowed), 0
// when there is none; clamped to 32 bits.
int32_t IntValue(const std::string& text);

// The largest number the fields take: the window shows and sends its
// numbers as signed 32-bit decimal texts.
inline constexpr int64_t kMostInField = 2147483647;

// Whether a page field's text may go as it is: its number (0 and no number
// too, which the range check corrects) is at most kMostInField.
bool PageTextFits(const std::string& text);

// A field OK refuses, and the sentence that says why: copies are a number
// from 1 to kMostInField, a page at most kMostInField. Such a value is never
// cut to what fits.
enum class Field { kNone, kCopies, kFromPage, kToPage };
struct Refusal {
  Field field = Field::kNone;
  std::string text{};
};
Refusal CheckFields(const std::string& copies, const std::string& fromPage,
                    const std::string& toPage);

// The window's texts and switches.
struct Values {
  std::string copiesCount{};
  std::string fromPage{};
  std::string toPage{};
  bool allPages = true;
  bool collatePages = true;
  bool reversePages = true;
};

// Copies and a first page of 0 show 1; a last page below the first becomes
// the page count, and the first page when the count is below it too.
Values ValuesFromSettings(const JobCommands::OutputSettings& settings);

// The range check of the two page fields.
struct RangeCheck {
  bool rangeMode = false;  // a valid range: all pages goes off, nothing else
  std::string fromPage{};  // otherwise the corrected texts, and OK enabled
  std::string toPage{};
};
RangeCheck CheckRange(const std::string& fromPage, const std::string& toPage, uint32_t totalPages);

// Whether OK is enabled while `typed` is the text of the last-page field
// (`lastPageField`) or of the first-page field.
bool TypingEnablesOK(bool lastPageField, const std::string& typed, const Values& values);

// What the window shows that it was filled with, in words for the alert of
// a window the program closes (the log-out, the quit) before OK stored it:
// "Job 1042's output options are lost: copies "3", pages "2" to "5", collate
// off." Empty when nothing differs.
std::string LostOptionsText(int32_t jobNumber, const Values& shown, const Values& filled);
// Said after the reason an OK's store failed, while the window keeps the
// typed options: "Job 1042's output options were not stored; OK sends them
// again."
std::string NotStoredText(int32_t jobNumber);

// "Output Options - Job Number 1042"; a window without the job's lock says
// so.
std::string WindowTitle(int32_t jobNumber, bool readOnly);

}  // namespace outputoptions
