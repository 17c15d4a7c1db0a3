#pragma once
// CJobOutputOptions: copies, page range, collate and reverse order of a job,
// and the defaults of a workflow (every CWorkflow embeds one). On the wire
// the record is a 24-byte block whose words are in another order than here.

#include <cstddef>
#include <cstdint>

class CJobOutputOptions {
 public:
  static constexpr size_t kBlockSize = 24;
  static constexpr int32_t kNotSet = -1;

  bool operator==(const CJobOutputOptions& other) const = default;

  // Copies, from page and to page are taken from `other` when 0 here, the
  // three switches when not set here.
  void FillUnset(const CJobOutputOptions& other);

  // The wire block: copies, all pages, first page, last page, reverse
  // order, collate.
  void WriteBlock(uint8_t* block) const;
  void ReadBlock(const uint8_t* block);

  uint32_t copies = 0;
  uint32_t fromPage = 0;
  uint32_t toPage = 0;
  int32_t allPages = kNotSet;  // 1 all pages, 0 the range
  int32_t collate = kNotSet;
  int32_t reverseOrder = kNotSet;
};
