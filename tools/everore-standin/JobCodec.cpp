/*
 * Turns jobs, their files, log lines, inks and the queue into the byte messages sent to clients. A
 * message builder works out the full length first, gets a buffer of that size, writes its fields
 * at fixed offsets from 28 on and stamps the checksum last. File and workflow records are built as
 * byte strings of their own beforehand, because their sizes go into that length. Nothing is kept
 * between calls: each result depends on the arguments alone.
 */
#include "tools/everore-standin/JobCodec.h"

#include <algorithm>
#include <cstring>

#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/WireText.h"

namespace standin {
namespace {

// Must come after the last write to the buffer; a builder that changes a stamped message has to
// pass it through here again, as TextMessage does.
std::vector<uint8_t> Finished(std::vector<uint8_t> m) {
  StampChecksum(m.data());
  return m;
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// No length goes before the text, so a reader finds the next field only by the closing zero.
void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  const std::string wire = ToWireLossy(text);
  out.insert(out.end(), wire.begin(), wire.end());
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> JobRecordMessage(uint16_t type, const Job& j) {
  const std::vector<uint8_t> workflow = WriteWorkflowRecord(j.workflow);
  std::vector<uint8_t> m = MakeMessage(type, 0, 0, 0, kJobRecordBytes + workflow.size());
  PutU32(m, 28, static_cast<uint32_t>(j.state));
  m[32] = static_cast<uint8_t>(j.progress);
  PutU32(m, 36, j.currentStep);
  PutU32(m, 40, static_cast<uint32_t>(j.number));
  PutU32(m, 44, static_cast<uint32_t>(j.master));
  PutU32(m, 48, static_cast<uint32_t>(j.lockState));
  PutU32(m, 52, j.flags);
  // Each text's limit ends one byte short of the field behind it: 56 + 63 = 119, and the next text
  // starts at 120. A larger limit would reach into its neighbour.
  PutText(m, 56, 63, j.name);
  PutText(m, 120, 31, j.secondName);
  PutText(m, 152, 31, j.fields[0]);
  PutText(m, 184, 31, j.fields[1]);
  PutText(m, 216, 63, j.fields[2]);
  PutText(m, 280, 63, j.fields[3]);
  PutU32(m, 412, static_cast<uint32_t>(j.pageCount));
  PutU32(m, 416, static_cast<uint32_t>(j.options[0]));
  PutText(m, 440, 32, j.ticketText1);
  PutText(m, 473, 1026, j.ticketText2);
  // The first option goes out twice, at 416 and again here. The six words fill 1500 to 1523 and
  // the mark ends at 1528, where the workflow record begins.
  for (size_t i = 0; i < 6; ++i) PutU32(m, 1500 + 4 * i, static_cast<uint32_t>(j.options[i]));
  PutU32(m, 1524, static_cast<uint32_t>(j.mark));
  std::copy(workflow.begin(), workflow.end(), m.begin() + kJobRecordBytes);
  return Finished(std::move(m));
}

std::vector<uint8_t> FileRecord(const JobFile& f) {
  std::vector<uint8_t> r;
  Append32(r, 1);  // file number
  Append32(r, 0);  // output count, a byte, list flags
  AppendText(r, f.name);
  Append32(r, 0);
  Append32(r, 0);  // 64-bit value
  Append32(r, f.type);
  Append32(r, f.page);
  Append32(r, f.colour);
  AppendText(r, f.path);
  // The flag bits are masked off first, so a hidden page file (0x40000010) still gets its page
  // block. Other types carry a single zero word in its place.
  if ((f.type & 0x0FFFFFFF) == 16) {
    for (int i = 0; i < 3; ++i) AppendText(r, "");
    const uint32_t numbers[10] = {f.resolution, f.resolution, 0,       0,       0, 0,
                                  f.width,      f.height,     f.width, f.height};
    for (uint32_t n : numbers) Append32(r, n);
  } else {
    Append32(r, 0);
  }
  Append32(r, f.flags);
  for (int i = 0; i < 3; ++i) AppendText(r, "");
  Append32(r, 0);  // thousandths
  return r;
}

// An entry's length word leaves out four bytes of the record: a record of 100 bytes is announced
// as 96 and takes 108 with the length and step words before it.
std::vector<uint8_t> StepFilesMessage(int32_t job, const std::vector<JobFile>& files) {
  std::vector<uint8_t> body;
  for (const JobFile& f : files) {
    const std::vector<uint8_t> record = FileRecord(f);
    Append32(body, static_cast<uint32_t>(record.size() - 4));
    Append32(body, f.step);
    body.insert(body.end(), record.begin(), record.end());
  }
  std::vector<uint8_t> m = MakeMessage(36, 0, 0, 0, 36 + body.size());
  PutU32(m, 28, static_cast<uint32_t>(job));
  // The count is 16 bits, low byte first: 300 files give 44 and 1. A list must therefore stay
  // within 65535 files.
  m[32] = static_cast<uint8_t>(files.size());
  m[33] = static_cast<uint8_t>(files.size() >> 8);
  std::copy(body.begin(), body.end(), m.begin() + 36);
  return Finished(std::move(m));
}

// Unlike an entry of message 36, the record has no length word before it, only the step handle.
std::vector<uint8_t> FileAddedMessage(int32_t job, const JobFile& file) {
  const std::vector<uint8_t> record = FileRecord(file);
  std::vector<uint8_t> m = MakeMessage(63, 0, 0, 0, 44 + record.size());
  PutU32(m, 28, static_cast<uint32_t>(job));
  m[32] = 1;
  PutU32(m, 40, file.step);
  std::copy(record.begin(), record.end(), m.begin() + 44);
  return Finished(std::move(m));
}

namespace {
// Fills one slot of kJobLogLineBytes, which the caller has made room for: 16 bytes of numbers,
// then text up to offset 143 of 144.
void PutLine(std::vector<uint8_t>& m, size_t at, const JobLogLine& l) {
  PutU32(m, at, static_cast<uint32_t>(l.category));
  PutU32(m, at + 4, static_cast<uint32_t>(l.value));
  PutU32(m, at + 8, l.time);
  PutU32(m, at + 12, l.step);
  PutText(m, at + 16, 127, l.text);
}
}  // namespace

// 180 is the 36 bytes before the line plus one slot of 144, so the line lies where message 54 puts
// its first.
std::vector<uint8_t> LogLineMessage(int32_t job, const JobLogLine& line) {
  std::vector<uint8_t> m = MakeMessage(46, 0, 0, 0, 180);
  PutU32(m, 32, static_cast<uint32_t>(job));
  PutLine(m, 36, line);
  return Finished(std::move(m));
}

std::vector<uint8_t> LogLinesMessage(int32_t job, const std::vector<JobLogLine>& lines) {
  std::vector<uint8_t> m = MakeMessage(54, 0, 0, 0, 36 + kJobLogLineBytes * lines.size());
  PutU32(m, 28, static_cast<uint32_t>(lines.size()));
  PutU32(m, 32, static_cast<uint32_t>(job));
  for (size_t i = 0; i < lines.size(); ++i) PutLine(m, 36 + kJobLogLineBytes * i, lines[i]);
  return Finished(std::move(m));
}

// Items keep the order of the list and take 12 bytes each, the third one starting at 72. An empty
// queue is a message of 48 bytes with count 0.
std::vector<uint8_t> QueueMessage(const std::vector<int32_t>& jobs) {
  std::vector<uint8_t> m = MakeMessage(64, 0, 0, 0, 48 + 12 * jobs.size());
  PutU32(m, 28, static_cast<uint32_t>(jobs.size()));
  for (size_t i = 0; i < jobs.size(); ++i) {
    PutU32(m, 48 + 12 * i, static_cast<uint32_t>(jobs[i]));
    PutU32(m, 52 + 12 * i, 1);
    PutU32(m, 56 + 12 * i, 1);
  }
  return Finished(std::move(m));
}

namespace {
// The ink block's header: simple ink switch, step, the set chosen, display
// colour.
void PutInkHeader(std::vector<uint8_t>& m, const Job& j) {
  PutU32(m, 32, static_cast<uint32_t>(j.simpleInk));
  PutU32(m, 36, j.inkStep);
  PutU32(m, 40, static_cast<uint32_t>(j.inkSet));
  for (size_t c = 0; c < 4; ++c) PutU32(m, 44 + 4 * c, static_cast<uint32_t>(j.inkDisplay[c]));
}
}  // namespace

// Entries a client sent win over the ink names and are copied back unread. The buffer has room for
// one entry more than the count, so a length that is no multiple of 224 still fits: 500 bytes
// count as 2 entries and have 672 to go into.
std::vector<uint8_t> JobInksMessage(const Job& j) {
  if (!j.inkEntries.empty()) {
    const size_t n = j.inkEntries.size() / 224;
    std::vector<uint8_t> m = MakeMessage(57, 0, 0, 0, 64 + 224 * (n + 1));
    PutU32(m, 28, static_cast<uint32_t>(j.number));
    PutInkHeader(m, j);
    PutU32(m, 60, static_cast<uint32_t>(n));
    std::copy(j.inkEntries.begin(), j.inkEntries.end(), m.begin() + 64);
    return Finished(std::move(m));
  }
  const size_t n = j.inks.size();
  std::vector<uint8_t> m = MakeMessage(57, 0, 0, 0, 64 + 224 * (n + 1));
  PutU32(m, 28, static_cast<uint32_t>(j.number));
  PutInkHeader(m, j);
  PutU32(m, 60, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const size_t entry = 64 + 224 * i;
    PutU32(m, entry, static_cast<uint32_t>(i + 1));
    PutText(m, entry + 68, 63, j.inks[i]);
    // The details may be a shorter list than the names; an ink without them keeps just its number,
    // counted from 1, and its name.
    if (i >= j.inkDetails.size()) continue;
    const Job::InkDetail& d = j.inkDetails[i];
    PutU32(m, entry + 12, static_cast<uint32_t>(d.type));
    for (size_t c = 0; c < 4; ++c) PutU32(m, entry + 36 + 4 * c, static_cast<uint32_t>(d.cmyk[c]));
    PutText(m, entry + 60, 7, d.angle);
  }
  return Finished(std::move(m));
}

// The length is a minimum: 32 with three words grows to 28 + 12 = 40, so the words always fit.
std::vector<uint8_t> WordsMessage(uint16_t type, size_t length,
                                  const std::vector<uint32_t>& words) {
  std::vector<uint8_t> m = MakeMessage(type, 0, 0, 0, std::max(length, 28 + 4 * words.size()));
  for (size_t i = 0; i < words.size(); ++i) PutU32(m, 28 + 4 * i, words[i]);
  return Finished(std::move(m));
}

std::vector<uint8_t> TextMessage(uint16_t type, size_t length, const std::vector<uint32_t>& words,
                                 size_t offset, const std::string& text) {
  std::vector<uint8_t> m = WordsMessage(type, length, words);
  // Checking the offset first keeps the subtraction from wrapping below zero. The text is limited
  // to leave the last byte free: at offset 32 of 40 bytes, at most 7 are passed on. An offset past
  // the end drops the text.
  if (offset < m.size()) PutText(m, offset, std::min(text.size(), m.size() - offset - 1), text);
  return Finished(std::move(m));
}

}  // namespace standin
