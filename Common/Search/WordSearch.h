#pragma once
// The word search of the client's event and log lists: a search text is kept
// upper-cased, and a record matches when every blank-separated piece of it
// occurs in the upper-cased record text. Texts are in the client's encoding:
// only ASCII letters standing as characters change case, and a piece is found
// only as whole characters. An empty piece is always found, so an
// empty search text matches every record. The device event list and the
// system logs walk their records with SearchNext.

#include <string>

// The search text as it is stored: upper-cased.
std::string SearchWords(const char* text);

// Whether every piece of `upperWords` occurs in `text` (compared upper-cased).
bool ContainsWords(const char* text, const std::string& upperWords);

// Walks on from `position` to the next record (an element pointer-like
// value, dereferenced with `textOf`) whose text holds the words; `position`
// is left behind it. `end` when none is left.
template <typename Iterator, typename TextOf>
Iterator SearchNext(Iterator& position, Iterator end, const std::string& upperWords,
                    TextOf textOf) {
  while (position != end) {
    Iterator at = position++;
    if (ContainsWords(textOf(*at), upperWords)) return at;
  }
  return end;
}
