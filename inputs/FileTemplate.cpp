/*
 * Matches a file name against a pattern by recursive backtracking and collects the job fields
 * found in it. MatchFileTemplate sets up the step budget and MatchWhole starts at the first
 * characters; from there MatchTemplateFrom handles one pattern element and calls itself, or a
 * field matcher, for the rest. Choices are tried on a copy of the fields that is copied back only
 * on success, so a failed branch leaves no captures behind. Field directives are parsed anew each
 * time the match reaches them.
 */
#include "inputs/FileTemplate.h"

#include <climits>
#include <cstring>

namespace {

// One field as its "%" directive describes it.
struct SFieldSpec {
  char letter = 0;  // upper case
  bool numeric = false;
  int32_t min = 0;
  int32_t max = -1;  // -1: the field's default
  bool hasRange = false;
  bool excluded = false;  // the set lists characters the field must not hold
  bool hasSet = false;
  int32_t setLength = 0;
  char set[128] = {};
  bool hasLiteral = false;
  char literal[128] = {};
  int32_t length = 0;  // characters after the "%" that belong to the field
};

// Shared by a match and the matches of its literals.
struct SMatchBudget {
  // One step is one call of MatchTemplateFrom. `exhausted` is kept apart from a plain mismatch so
  // that the callers stop trying alternatives instead of going on to the next one.
  int64_t limit = 0;
  int64_t steps = 0;
  bool exhausted = false;
};

// What stays the same throughout one match; the positions `n` in the name and `p` in the pattern
// are passed separately.
struct SMatchContext {
  const char* name;
  const char* pattern;
  SMatchBudget* budget;
};

// Folds ASCII letters only, whatever the locale; other bytes compare exactly.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameCharacter(char a, char b) {
  return Upper(a) == Upper(b);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads decimal digits; false when there are none or the value passes 9999.
bool ReadCount(const char* text, int32_t& i, int32_t& out) {
  if (!IsDigit(text[i])) return false;
  int32_t value = 0;
  while (IsDigit(text[i])) {
    value = value * 10 + (text[i++] - '0');
    if (value > 9999) return false;
  }
  out = value;
  return true;
}

// Stored in upper case because PassesSet folds the character it looks up. Duplicates take room
// too: {A-Za-z} uses 52 of the 128 places.
bool AddSetCharacter(SFieldSpec& spec, char c) {
  if (spec.setLength >= static_cast<int32_t>(sizeof spec.set)) return false;
  spec.set[spec.setLength++] = Upper(c);
  return true;
}

// A set body after "{": characters, "\x" and ranges x-y, up to "}".
bool ParseSet(const char* text, int32_t& i, SFieldSpec& spec) {
  for (;;) {
    char c = text[i];
    if (c == '\0') return false;
    if (c == '}') {
      ++i;
      spec.hasSet = true;
      return true;
    }
    if (c == '\\') {
      c = text[++i];
      if (c == '\0') return false;
    }
    ++i;
    // A "-" just before "}" is an ordinary character, so {a-} holds "a" and "-".
    if (text[i] == '-' && text[i + 1] != '}' && text[i + 1] != '\0') {
      ++i;
      char last = text[i];
      if (last == '\\') {
        last = text[++i];
        if (last == '\0') return false;
      }
      ++i;
      // Compared as unsigned bytes, with a wider counter so that a range ending at 255 terminates.
      // A reversed range such as z-a adds nothing.
      const auto from = static_cast<unsigned char>(c), to = static_cast<unsigned char>(last);
      for (unsigned v = from; v <= to; ++v)
        if (!AddSetCharacter(spec, static_cast<char>(v))) return false;
      continue;
    }
    if (!AddSetCharacter(spec, c)) return false;
  }
}

// Reads the field directive that follows a "%"; false for an invalid one.
bool ParseTemplateField(const char* text, SFieldSpec& spec) {
  spec = SFieldSpec{};
  int32_t i = 0;
  // Range.
  int32_t first = 0;
  const bool hasFirst = ReadCount(text, i, first);
  if (!hasFirst && IsDigit(text[i])) return false;
  // "2-5" sets both ends, "-5" leaves the minimum at 0, and "2-" leaves the maximum at the field's
  // default. A lone number such as "3" means exactly that many characters.
  if (text[i] == '-') {
    ++i;
    spec.hasRange = true;
    spec.min = hasFirst ? first : 0;
    int32_t last = 0;
    if (ReadCount(text, i, last)) {
      if (last < 1 || last < spec.min) return false;
      spec.max = last;
    } else if (IsDigit(text[i])) {
      return false;
    }
  } else if (hasFirst) {
    if (first < 1) return false;
    spec.hasRange = true;
    spec.min = spec.max = first;
  }
  // Set.
  if (text[i] == '~' && text[i + 1] == '{') {
    spec.excluded = true;
    i += 2;
    if (!ParseSet(text, i, spec)) return false;
  } else if (text[i] == '{') {
    ++i;
    if (!ParseSet(text, i, spec)) return false;
  }
  // Letter.
  spec.letter = Upper(text[i]);
  switch (spec.letter) {
    case 'C':
    case 'J':
    case 'S':
    case 'T':
      break;
    case 'N':
    case 'P':
    case 'R':
    case 'I':
      spec.numeric = true;
      break;
    default:
      return false;
  }
  // Counts up to and including the letter: "3C" gives 2, so the caller resumes just after the C.
  spec.length = i + 1;
  // Literal (text fields only; after a number "=" is an ordinary character).
  if (!spec.numeric && text[i + 1] == '=' && text[i + 2] == '"') {
    // For J="A*" the text starts at index 3 and the closing quote is at 5, giving literal A* and
    // length 6.
    int32_t j = i + 3;
    int32_t n = 0;
    for (;;) {
      char c = text[j];
      if (c == '\0') return false;
      if (c == '"') break;
      if (c == '\\') {
        c = text[++j];
        if (c == '\0') return false;
        // The literal is matched as a pattern: an escaped character stays
        // escaped there unless it is a quote.
        if (c != '"') {
          // The limit of 127 leaves room for the NUL in `literal`.
          if (n >= 127) return false;
          spec.literal[n++] = '\\';
        }
      }
      if (n >= 127) return false;
      spec.literal[n++] = c;
      ++j;
    }
    spec.literal[n] = '\0';
    spec.hasLiteral = true;
    spec.length = j + 1;
  }
  return true;
}

struct STextSlot {
  char* text;
  int32_t capacity;  // characters, without the NUL
  int32_t bit;
};

// The slot points into the given fields, so each copy of them needs its own slot. The free text of
// T has no mask bit. A capacity above 127 would also need a larger `captured` in MatchTextField.
STextSlot TextSlot(STemplateFields& f, char letter) {
  switch (letter) {
    case 'C':
      return {f.colour, 63, kTemplateColour};
    case 'J':
      return {f.job, 127, kTemplateJob};
    case 'S':
      return {f.side, 15, kTemplateSide};
    default:
      return {f.freeText, 63, 0};
  }
}

// A repeated number field replaces the earlier value, unlike text fields, which append: %N-%N on
// 12-34 leaves 34.
void StoreNumber(STemplateFields& f, char letter, int32_t value) {
  switch (letter) {
    case 'N':
      f.jobNumber = value;
      f.mask |= kTemplateJobNumber;
      break;
    case 'P':
      f.pageNumber = value;
      f.mask |= kTemplatePage;
      break;
    case 'R':
      f.resolution = value;
      f.mask |= kTemplateResolution;
      break;
    default:
      f.ignored = value;
      break;
  }
}

bool PassesSet(const SFieldSpec& spec, char c) {
  if (!spec.hasSet) return true;
  const bool listed =
      std::memchr(spec.set, Upper(c), static_cast<size_t>(spec.setLength)) != nullptr;
  return listed != spec.excluded;
}

bool MatchTemplateFrom(const SMatchContext& cx, STemplateFields& st, int32_t n, int32_t p,
                       int32_t depth);

// Matches a whole text against a pattern with a fresh result, sharing the
// budget of the outer match.
bool MatchWhole(SMatchBudget& budget, STemplateFields& out, const char* name, const char* pattern) {
  const SMatchContext cx{name, pattern, &budget};
  STemplateFields fresh;
  if (!MatchTemplateFrom(cx, fresh, 0, 0, 0)) return false;
  out = fresh;
  return true;
}

// The captured text of a field against its literal; what the literal's own
// fields capture is merged into the outer result.
bool MergeTemplateFields(SMatchBudget& budget, STemplateFields& st, const char* captured,
                         const char* literal) {
  // Starts empty, so the literal's captures replace the outer ones of the same kind rather than
  // extend them. Only fields with a mask bit are carried over.
  STemplateFields nested;
  if (!MatchWhole(budget, nested, captured, literal)) return false;
  if (nested.mask & kTemplateColour) std::memcpy(st.colour, nested.colour, sizeof st.colour);
  if (nested.mask & kTemplateJob) std::memcpy(st.job, nested.job, sizeof st.job);
  if (nested.mask & kTemplateSide) std::memcpy(st.side, nested.side, sizeof st.side);
  if (nested.mask & kTemplateJobNumber) st.jobNumber = nested.jobNumber;
  if (nested.mask & kTemplatePage) st.pageNumber = nested.pageNumber;
  if (nested.mask & kTemplateResolution) st.resolution = nested.resolution;
  st.mask |= nested.mask;
  return true;
}

bool MatchTextField(const SMatchContext& cx, STemplateFields& st, int32_t n, int32_t after,
                    const SFieldSpec& spec) {
  STextSlot slot = TextSlot(st, spec.letter);
  // Text already captured for the same letter is kept and extended: %2J-%2J on AB-CD gives the job
  // ABCD. The range counts only the new characters, hence `held` in both limits.
  const auto held = static_cast<int32_t>(std::strlen(slot.text));
  if (!spec.hasRange && held >= slot.capacity) return false;
  const int32_t minimum = held + spec.min;
  const int32_t maximum = spec.max >= 0 ? held + spec.max : slot.capacity;
  // A range that cannot fit fails outright instead of being cut: %20S never matches, as the side
  // holds 15 characters.
  if (maximum > slot.capacity) return false;

  STemplateFields work = st;
  STextSlot workSlot = TextSlot(work, spec.letter);
  workSlot.text[held] = '\0';
  char captured[128];
  // Tries the shortest capture first and grows it by one character. Starting at 1 means that even
  // a minimum of 0 needs one character.
  for (int32_t k = 1; held + k <= maximum; ++k) {
    const char c = cx.name[n + k - 1];
    // Every longer capture would include this character too, so there is nothing more to try.
    if (c == '\0' || !PassesSet(spec, c)) return false;
    workSlot.text[held + k - 1] = c;
    workSlot.text[held + k] = '\0';
    // Holds this occurrence alone, without the earlier text in the slot, since the literal
    // describes only this part.
    captured[k - 1] = c;
    captured[k] = '\0';
    if (held + k < minimum) continue;
    STemplateFields attempt = work;
    attempt.mask |= slot.bit;
    if (spec.hasLiteral && !MergeTemplateFields(*cx.budget, attempt, captured, spec.literal)) {
      if (cx.budget->exhausted) return false;
      continue;
    }
    if (MatchTemplateFrom(cx, attempt, n + k, after, 0)) {
      st = attempt;
      return true;
    }
    if (cx.budget->exhausted) return false;
  }
  return false;
}

bool MatchNumberField(const SMatchContext& cx, STemplateFields& st, int32_t n, int32_t after,
                      const SFieldSpec& spec) {
  const int32_t maximum = spec.max >= 0 ? spec.max : 10;
  int32_t run = 0;
  while (run < maximum && IsDigit(cx.name[n + run])) ++run;
  const int32_t minimum = spec.min > 1 ? spec.min : 1;
  // Takes the longest run of digits first and gives digits back if the rest fails: %N5 on 1235
  // first reads 1235, then 123 followed by the 5.
  for (int32_t k = run; k >= minimum; --k) {
    int64_t value = 0;
    // Stops adding digits once past INT32_MAX, so a long run cannot overflow the 64-bit value; a
    // shorter run may still fit.
    for (int32_t i = 0; i < k && value <= INT32_MAX; ++i)
      value = value * 10 + (cx.name[n + i] - '0');
    if (value > INT32_MAX) continue;
    STemplateFields attempt = st;
    StoreNumber(attempt, spec.letter, static_cast<int32_t>(value));
    if (MatchTemplateFrom(cx, attempt, n + k, after, 0)) {
      st = attempt;
      return true;
    }
    if (cx.budget->exhausted) return false;
  }
  return false;
}

bool MatchTemplateFrom(const SMatchContext& cx, STemplateFields& st, int32_t n, int32_t p,
                       int32_t depth) {
  SMatchBudget& budget = *cx.budget;
  // The refused call is counted as well, so an exhausted match reports limit + 1 steps.
  if (budget.exhausted || ++budget.steps > budget.limit) {
    budget.exhausted = true;
    return false;
  }
  const char* pattern = cx.pattern;
  // Skipping an optional group: everything up to its closing bracket.
  while (depth > 0) {
    const char c = pattern[p];
    if (c == '\0') return false;
    if (c == '[') ++depth;
    if (c == ']') --depth;
    ++p;
  }
  const char c = pattern[p];
  // Tries the group's contents first, then skips it: %3C[_%N] takes RED and 7 from RED_7, and RED
  // alone from RED.
  if (c == '[') {
    STemplateFields attempt = st;
    if (MatchTemplateFrom(cx, attempt, n, p + 1, 0)) {
      st = attempt;
      return true;
    }
    if (budget.exhausted) return false;
    return MatchTemplateFrom(cx, st, n, p + 1, 1);
  }
  // The end of a group that was entered; it uses up no character of the name.
  if (c == ']') return MatchTemplateFrom(cx, st, n, p + 1, 0);
  const char at = cx.name[n];
  // Tested after the brackets, so that optional groups at the end can still be skipped once the
  // name has run out.
  if (c == '\0') return at == '\0';
  if (at == '\0') return false;
  switch (c) {
    case '*':
      // Takes at least one character, shortest first: A* does not match A.
      for (int32_t k = 1; cx.name[n + k - 1] != '\0'; ++k) {
        STemplateFields attempt = st;
        if (MatchTemplateFrom(cx, attempt, n + k, p + 1, 0)) {
          st = attempt;
          return true;
        }
        if (budget.exhausted) return false;
      }
      return false;
    case '?':
      return MatchTemplateFrom(cx, st, n + 1, p + 1, 0);
    case '\\':
      if (pattern[p + 1] == '\0' || !SameCharacter(at, pattern[p + 1])) return false;
      return MatchTemplateFrom(cx, st, n + 1, p + 2, 0);
    case '%': {
      SFieldSpec spec;
      // An invalid directive fails only the branch that reaches it; inside an optional group the
      // match can still go on by skipping the group.
      if (!ParseTemplateField(pattern + p + 1, spec)) return false;
      const int32_t after = p + 1 + spec.length;
      return spec.numeric ? MatchNumberField(cx, st, n, after, spec)
                          : MatchTextField(cx, st, n, after, spec);
    }
    default:
      if (!SameCharacter(at, c)) return false;
      return MatchTemplateFrom(cx, st, n + 1, p + 1, 0);
  }
}

}  // namespace

bool MatchFileTemplate(STemplateFields& result, const char* name, const char* pattern,
                       STemplateMatchStats* stats, int64_t stepBudget) {
  SMatchBudget budget;
  budget.limit = stepBudget;
  bool matched = false;
  // A null or overlong name, or a null pattern, counts as no match with 0 steps.
  if (name != nullptr && pattern != nullptr &&
      std::strlen(name) <= static_cast<size_t>(kMaxTemplateName)) {
    STemplateFields fields;
    matched = MatchWhole(budget, fields, name, pattern);
    // The caller's result stays as it was unless the whole name matched.
    if (matched) result = fields;
  }
  // Filled in on failure too, so a caller can tell a spent budget from a name that does not fit.
  if (stats != nullptr) {
    stats->steps = budget.steps;
    stats->budgetExhausted = budget.exhausted;
  }
  return matched;
}
