#pragma once
// Helpers shared by the colour data sets (tone curves, dot-gain sets, named
// colours, spectral data): the names of the fixed first and last entries,
// the test for a stored text field that is properly terminated, the
// insertion of a numbered copy into a list, and the matching of imported
// elements to the entries they replace.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

// The first entry of every list and set: the fallback for colorants without
// an entry of their own. Passed through TranslateText before use.
inline constexpr const char* kDefaultEntryName = "Default";
// The last entry: the placeholder by which the user adds an entry.
inline constexpr const char* kNewEntryName = "<New...>";

// True when the text field of `size` bytes at `offset` holds a NUL, that is
// a text of at most size - 1 bytes.
inline bool StoredTextFits(std::span<const uint8_t> record, size_t offset, size_t size) {
  if (offset > record.size() || size > record.size() - offset) return false;
  return std::memchr(record.data() + offset, 0, size) != nullptr;
}

// Numbers a record taken into a list against the list's counter (ids, change
// numbers): a number below 0 takes the counter's value and the counter moves
// on; a number at or above the counter moves the counter past it. The counter
// never wraps, so numbers stay unique: a stored number with no successor
// (the largest 32-bit value, only found in a damaged record) is renumbered,
// and false means the counter has no number left.
inline bool TakeListNumber(int32_t& number, int32_t& counter) {
  constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
  if (number == kLast) number = -1;
  if (number < 0) {
    if (counter == kLast) return false;
    number = counter++;
  } else if (number >= counter) {
    counter = number + 1;
  }
  return true;
}

// Inserts a heap copy of `item` at `index` (0 to the count) of an owning
// list. `number` (copy) -> bool gives the copy its numbers and commits the
// counters only when it answers true; it runs after the list has room, so a
// counter never moves for a copy that is not inserted. False when the index
// is out of range, memory runs out or `number` refuses.
template <typename T, typename Numbering>
bool InsertNumberedCopy(std::vector<std::unique_ptr<T>>& list, int32_t index, const T& item,
                        Numbering number) {
  if (index < 0 || static_cast<size_t>(index) > list.size()) return false;
  std::unique_ptr<T> copy(new (std::nothrow) T(item));
  if (!copy) return false;
  try {
    list.reserve(list.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!number(*copy)) return false;
  list.insert(list.begin() + index, std::move(copy));  // cannot throw: room reserved
  return true;
}

// An import matches the elements of one name to the list's entries of that
// name one to one, in the order of both, as an export writes them: the n-th
// element of a name replaces the n-th entry of that name, and an element
// beyond them is added. So a list that holds two sets of one name takes its
// own export back unchanged, where every element of the name replaced the
// first set. Entries an export leaves out (the "<New...>" placeholder, the
// built-in light sources) are not counted and never replaced.
class CImportMatches {
 public:
  // The index (0 to count - 1) of the entry that the next element of `key`
  // replaces, or -1 when the list holds no further entry of it; `matches`
  // (index) -> bool picks the entries of that key.
  template <typename Matches>
  int32_t Next(const std::string& key, int32_t count, Matches matches) {
    int32_t n = seen_[key]++;
    for (int32_t i = 0; i < count; ++i)
      if (matches(i) && n-- == 0) return i;
    return -1;
  }

 private:
  std::map<std::string, int32_t> seen_;  // elements of each key met so far
};
