/*
 * Puts a job's name and number into the text header of a page buffer and shifts the band offsets
 * behind it to match. The header is handled as plain text: small helpers find where a key's value
 * starts and ends, and the changes are collected as edits against the unchanged header before one
 * is applied. The binary table is patched last, because its place and its offsets both depend on
 * the new header length. The work is done on copies, and the caller's string is replaced only at
 * the very end.
 */
#include "tools/everore-standin/PageHeader.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <vector>

#include "tools/common/PostScriptText.h"

namespace standin {
namespace {

constexpr size_t kLongestHeader = 1 << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the value of a key of the header's dictionary begins (after the
// key and its blanks), or npos; "/JobName" is not "/JobNameUTF8".
size_t ValueOf(const std::string& header, const std::string& key) {
  for (size_t at = header.find(key); at != std::string::npos; at = header.find(key, at + 1)) {
    size_t value = at + key.size();
    if (value >= header.size() || !IsBlank(header[value])) continue;
    while (value < header.size() && IsBlank(header[value])) ++value;
    // This can equal header.size() when only blanks follow the key, so Integer and ValueEnd test
    // the position before they read a character.
    return value;
  }
  return std::string::npos;
}

// Takes the leading decimal digits and stops at the first other character, so "12.5" reads as 12;
// a value with no digit at all gives nullopt.
std::optional<int64_t> Integer(const std::string& header, const std::string& key) {
  size_t at = ValueOf(header, key);
  if (at == std::string::npos) return std::nullopt;
  const bool negative = at < header.size() && header[at] == '-';
  if (negative) ++at;
  if (at >= header.size() || !std::isdigit(static_cast<unsigned char>(header[at])))
    return std::nullopt;
  int64_t value = 0;
  while (at < header.size() && std::isdigit(static_cast<unsigned char>(header[at]))) {
    const int digit = header[at++] - '0';
    // A number past 64 bits is no size this reads.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The span of a value: a PostScript string with its parentheses, or a word.
size_t ValueEnd(const std::string& header, size_t at) {
  if (at < header.size() && header[at] == '(') {
    int depth = 0;
    // Nested parentheses are counted and the character after a backslash is skipped: in "(a(b)\))"
    // the depth goes 1, 2, 1, the escaped parenthesis is passed over, and the last one brings it
    // to 0, which returns 8. A string that never closes gives npos.
    for (size_t i = at; i < header.size(); ++i) {
      if (header[i] == '\\') {
        ++i;
      } else if (header[i] == '(') {
        ++depth;
      } else if (header[i] == ')' && --depth == 0) {
        return i + 1;
      }
    }
    return std::string::npos;
  }
  size_t end = at;
  while (end < header.size() && !IsBlank(header[end])) ++end;
  return end;
}

// Replaces the half-open range from..to of the original header; equal positions make it an
// insertion.
struct Edit {
  size_t from = 0;
  size_t to = 0;
  std::string text;
};

// Does no bounds check, so the caller must know that four bytes lie at `at`. The bytes 00 00 01 00
// read as 256 with the high byte first and as 65536 otherwise.
uint32_t Word(const std::string& file, size_t at, bool highFirst) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<uint32_t>(static_cast<unsigned char>(file[at + i]));
    v |= byte << (highFirst ? 24 - 8 * i : 8 * i);
  }
  return v;
}

void PutWord(std::string& file, size_t at, uint32_t v, bool highFirst) {
  for (int i = 0; i < 4; ++i)
    file[at + i] = static_cast<char>(v >> (highFirst ? 24 - 8 * i : 8 * i));
}

}  // namespace

bool StampJobInPageBuffer(std::string& file, const std::string& jobName, int32_t jobNumber) {
  if (file.rfind("/PGB", 0) != 0) return false;
  // The band table begins after "pgbimage" and its line feed, which follow
  // the end marker (or, in older files, a blank).
  const size_t marker = file.find("%%PGBEndHeader:");
  const size_t image =
      marker != std::string::npos ? file.find("pgbimage\n", marker) : file.find(" pgbimage\n");
  if (image == std::string::npos || image > kLongestHeader) return false;
  const size_t tableStart = file.find('\n', image) + 1;
  const std::string header = file.substr(0, tableStart);

  const int64_t version = Integer(header, "/PageHeaderVersion").value_or(0);
  const size_t highAt = ValueOf(header, "/HighByteFirst");
  const bool highFirst = highAt != std::string::npos && header.compare(highAt, 4, "true") == 0;
  const std::optional<int64_t> ffff = Integer(header, "/FFFF");
  // Unless this holds, a column of one 4-byte word a slot stands before the offsets and has to be
  // skipped; a missing key counts as not holding.
  const bool offsetsFirst = ffff && *ffff != 10000;
  const std::optional<int64_t> height = Integer(header, "/ImageHeight");
  const std::optional<int64_t> bandHeight = Integer(header, "/BandHeight");
  const std::optional<int64_t> style = Integer(header, "/InterleavingStyle");
  const std::optional<int64_t> channels = Integer(header, "/NumChannels");
  // Without these the band table's size is unknown; with them it is at
  // most 2^31 bands of 2^31 channels, so its count does not overflow.
  const auto positive = [](const std::optional<int64_t>& v) {
    return v && *v > 0 && *v <= std::numeric_limits<int32_t>::max();
  };
  if (!positive(height) || !positive(bandHeight) || !positive(channels) || !style) return false;
  // Rounds up so that a last, partly filled band counts: 1000 lines in bands of 256 give 1255 /
  // 256 = 4.
  const int64_t bands = (*height + *bandHeight - 1) / *bandHeight;
  const int64_t slots = *style == 4 ? bands * *channels : bands;
  const bool wide = version > 10;
  // A slot takes 4 bytes plus an offset of 4, or of 8 when wide. Passing this check is what keeps
  // the reads and writes of the offset loop inside the buffer.
  if (static_cast<uint64_t>(slots) > (file.size() - tableStart) / (wide ? 12 : 8)) return false;

  std::vector<Edit> edits;
  const size_t open = header.find("<<");
  if (open == std::string::npos) return false;
  const size_t insertAt = header.find('\n', open) + 1;
  const auto set = [&](const std::string& key, const std::string& value) {
    const size_t at = ValueOf(header, key);
    const size_t end = at == std::string::npos ? at : ValueEnd(header, at);
    if (at == std::string::npos || end == std::string::npos || end > image)
      edits.push_back({insertAt, insertAt, "  " + key + " " + value + "\n"});
    else
      edits.push_back({at, end, value});
  };
  set("/JobNumber", std::to_string(jobNumber));
  set("/JobName", tools::PostScriptString(jobName));
  // Only headers that carry the UTF-8 name (version 15 on) are given it.
  if (ValueOf(header, "/JobNameUTF8") != std::string::npos)
    set("/JobNameUTF8", tools::PostScriptString(jobName));
  // Applied from the back to the front, so a replacement that changes the length does not move the
  // positions of the edits still to come.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.from > b.from; });
  std::string stamped = header;
  for (const Edit& e : edits) stamped.replace(e.from, e.to - e.from, e.text);

  const int64_t delta = static_cast<int64_t>(stamped.size()) - static_cast<int64_t>(header.size());
  std::string out = stamped + file.substr(tableStart);
  const size_t offsetsAt = stamped.size() + (offsetsFirst ? 0 : static_cast<size_t>(slots) * 4);
  for (int64_t s = 0; s < slots; ++s) {
    const size_t at = offsetsAt + static_cast<size_t>(s) * (wide ? 8 : 4);
    uint64_t offset = Word(out, at, highFirst);
    // The low half comes first in both byte orders; highFirst only orders the bytes within each
    // word.
    if (wide) offset |= uint64_t{Word(out, at + 4, highFirst)} << 32;
    // An empty band has no place in the file.
    if (offset == 0) continue;
    // The delta is signed: when the header shrinks by 5 bytes, an offset of 5000 becomes 4995.
    offset = static_cast<uint64_t>(static_cast<int64_t>(offset) + delta);
    PutWord(out, at, static_cast<uint32_t>(offset), highFirst);
    if (wide) PutWord(out, at + 4, static_cast<uint32_t>(offset >> 32), highFirst);
  }
  file = std::move(out);
  return true;
}

}  // namespace standin
