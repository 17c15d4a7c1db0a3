#pragma once
// CSystemLists: the numbered lists of texts the server sends (pushed message
// 58 replaces one list). Lists 1 to 7 always exist; a text added with list 0
// or a number not below the next list number makes a new list. The lists are
// filled on the synchronisation thread and read on the main thread, so every
// read hands out a copy taken under the model lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSystemLists {
 public:
  // The process-wide lists, made on first use; Release deletes them.
  static CSystemLists& Instance();
  static void Release();
  // The process-wide lists when they were made; null otherwise.
  static CSystemLists* Existing();

  CSystemLists();
  virtual ~CSystemLists() = default;

  // Empties list n when it exists.
  void ClearList(uint32_t n);
  // Appends a text to list n; the number of the list used.
  uint32_t AddString(const char* text, uint32_t n);
  // Text i of list n, both counted from 1; none when either is out of range.
  std::optional<std::string> GetString(uint32_t n, uint32_t i) const;
  // List n as one block: each text and a zero byte, then two more zero bytes
  // (texts A and BC give A, 0, B, C, 0, 0, 0). None when list n does not exist.
  std::optional<std::string> GetJoinedText(uint32_t n) const;
  uint32_t ListCount() const;

 private:
  std::vector<std::vector<std::string>> lists_;
  uint32_t nextListNumber_ = 8;
};
