#pragma once
// File-name templates: a hot folder's filter pattern that takes the job, page,
// side, resolution and colour of a page file from the file's name.
//
// Pattern language: ordinary characters (letters match either case), "?" one
// character, "*" one or more (fewest first), "\x" the character x, "[...]" an
// optional group (groups nest), and "%" fields: an optional width range
// ("3", "2-5", "2-", "-5"), an optional set ("{a-z_}" or "~{-}"), the letter
// (C colour, J job, S side, T free text; N job number, P page number,
// R resolution, I ignored number) and, for text fields, an optional literal
// ("=" and a quoted pattern the captured text must match whole). A text field
// ends as early as it can, a number takes the longest digit run; every field
// takes at least one character.
//
// Names come from whoever drops files into a hot folder, so the matcher is
// bounded: names over 255 characters never match, numbers are accumulated in
// 64 bits (a value beyond the 32-bit range does not match as a number), and
// each match has a step budget; a match that runs out of it does not match.

#include <cstdint>

// Bits of STemplateFields::mask.
inline constexpr int32_t kTemplateColour = 1;
inline constexpr int32_t kTemplateJob = 2;
inline constexpr int32_t kTemplateJobNumber = 4;
inline constexpr int32_t kTemplatePage = 8;
inline constexpr int32_t kTemplateSide = 16;
inline constexpr int32_t kTemplateResolution = 32;

// The longest name a template is matched against.
inline constexpr int32_t kMaxTemplateName = 255;
// Steps (attempts of the recursive matcher) one match may take.
inline constexpr int64_t kTemplateStepBudget = 200000;

// What one match captured; texts are NUL-terminated and hold at most one
// character less than their field.
struct STemplateFields {
  char colour[64] = {};
  char job[128] = {};
  int32_t jobNumber = 0;
  int32_t pageNumber = 0;
  char side[16] = {};
  int32_t resolution = 0;
  char freeText[64] = {};
  int32_t ignored = 0;
  int32_t mask = 0;  // kTemplate... bits of the fields captured (not T, not I)
};

struct STemplateMatchStats {
  int64_t steps = 0;             // attempts made
  bool budgetExhausted = false;  // the match gave up
};

// Matches the whole name against the whole pattern. On success the captured
// fields are copied to result; otherwise result is untouched. An invalid
// pattern matches nothing.
bool MatchFileTemplate(STemplateFields& result, const char* name, const char* pattern,
                       STemplateMatchStats* stats = nullptr,
                       int64_t stepBudget = kTemplateStepBudget);
