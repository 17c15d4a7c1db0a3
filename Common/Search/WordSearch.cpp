#include "Common/Search/WordSearch.h"

#include "Common/StdStr/StdStr.h"

std::string SearchWords(const char* text) {
  CStdStr words(text);
  words.MakeUpper();
  return words;
}

bool ContainsWords(const char* text, const std::string& upperWords) {
  const std::string upperText = SearchWords(text);
  size_t start = 0;
  for (;;) {
    const size_t blank = upperWords.find(' ', start);
    const std::string piece = upperWords.substr(start, blank - start);
    if (!piece.empty() && upperText.find(piece) == std::string::npos) return false;
    if (blank == std::string::npos) return true;
    start = blank + 1;
  }
}
