#include "Common/Search/WordSearch.h"

#include "Common/Encoding/ClientEncoding.h"

std::string SearchWords(const char* text) {
  return ClientTextUppered(text ? text : "");
}

bool ContainsWords(const char* text, const std::string& upperWords) {
  // Whole characters of the client's encoding: the word "A" is not the
  // second byte of ア (83 41).
  const std::string upperText = SearchWords(text);
  size_t start = 0;
  for (;;) {
    const size_t blank = upperWords.find(' ', start);
    const std::string piece = upperWords.substr(start, blank - start);
    if (!piece.empty() && FindClientText(upperText, piece) == std::string::npos) return false;
    if (blank == std::string::npos) return true;
    start = blank + 1;
  }
}
