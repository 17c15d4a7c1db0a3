// Writes the seed corpus of fuzz_client-messages: sessions of pushed
// messages as the stand-in server writes them (job records with their
// workflows, step files, log lines, inks, renames, states, a queue, and
// actions whose parameters hold page-setup blocks and value lists), each
// framed as the target reads them: [type - 33][length, 16 bits][message].

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/JobCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The type is read back from bytes 8 and 9 of the finished message, low byte first, so a message
// needs at least ten bytes, and fewer than 65536 for its size to fit the two length bytes. A
// 300-byte message of type 34 is framed as 1, 44, 1 and then its bytes.
void Frame(Bytes& out, const Bytes& message) {
  const uint16_t type = static_cast<uint16_t>(message[8] | message[9] << 8);
  out.push_back(static_cast<uint8_t>(type - 33));
  out.push_back(static_cast<uint8_t>(message.size()));
  out.push_back(static_cast<uint8_t>(message.size() >> 8));
  out.insert(out.end(), message.begin(), message.end());
}

// Builds one job whose workflow has a single step below its root. Only number, name and state
// vary, so two calls with the same number describe one job in different states.
standin::Job JobOf(int32_t number, int32_t state) {
  standin::Job j;
  j.number = number;
  j.name = "Job " + std::to_string(number);
  j.state = state;
  j.workflow = standin::Workflow::WithRoot(7, "Flow");
  standin::WorkflowStep rip;
  rip.name = "RIP";
  rip.handle = 1;
  rip.type = 20;
  j.workflow.steps.push_back(rip);
  // Handle 1 is taken by the step above, so the next free one is 2.
  j.workflow.nextHandle = 2;
  j.inks = {"Orange", "Green"};
  return j;
}

// A RIP action's parameters: a plain record naming two page setups, a
// record of marked blocks, one record per value list.
Bytes ParamBlob() {
  std::string text;
  uint32_t records = 0;
  // Each string keeps its terminating zero, and end() adds one more, so an empty string closes a
  // record. The first record is thus 9 + 9 + 1 = 19 bytes.
  auto add = [&](const std::string& s) { text.append(s).push_back('\0'); };
  auto end = [&] {
    text.push_back('\0');
    ++records;
  };
  add("A4 Plate");
  add("B2 Proof");
  end();
  for (const char* setup : {"A4 Plate", "B2 Proof"}) {
    add("**++**SRA_PSU_PARAMS**--**");
    add(setup);
    // Odd places hold "On" and even ones ten times their index: On, 20, On, 40 and so on to 200,
    // then On.
    for (int i = 1; i <= 21; ++i) add(i % 2 ? "On" : std::to_string(i * 10));
    add("**++**SRA_M_SERIES_PARAMS**--**");
    add(setup);
    for (const char* s : {"12.5", "-3", "mm", "High", "On"}) add(s);
    add("**++**LAYOUT_PARAMS**--**");
    add(setup);
    for (const char* s : {"A4", "210", "297", "mm", "On", "Off", "5", "5", "5", "5"}) add(s);
  }
  // Closed after the loop, so the blocks of both setups share the second record.
  end();
  for (const char* marker : {"**++**CSS_STRINGSPEC**--**", "**++**TRAPSET_STRINGSPEC**--**"}) {
    add(marker);
    add("A4 Plate");
    add("(None)");
    add("Composite");
    add("Separations");
    end();
  }
  // The text follows a 16-byte header. The length stored at 8 leaves the header out, and the count
  // at 12 is 4 here: names, blocks and two lists.
  Bytes blob(16, 0);
  blob[0] = 1;
  blob[2] = 20;
  blob[5] = 3;
  standin::PutU32(blob, 8, static_cast<uint32_t>(text.size()));
  standin::PutU32(blob, 12, records);
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// The blob starts at byte 200, which is why the message is sized 200 plus the blob. The word at
// 164 has 20 in its upper half and the instance in its lower: instance 1 gives 0x00140001. The
// checksum is stamped after the last write.
Bytes ActionAdded(uint16_t instance) {
  const Bytes blob = ParamBlob();
  Bytes m = standin::MakeMessage(37, 0, 0, 0, 200 + blob.size());
  standin::PutText(m, 32, 63, "Orrindel RIP");
  standin::PutText(m, 96, 63, "RIP " + std::to_string(instance));
  standin::PutU32(m, 160, 3);
  standin::PutU32(m, 164, uint32_t{20} << 16 | instance);
  standin::PutU32(m, 168, 1);
  standin::PutU32(m, 172, 1);
  std::copy(blob.begin(), blob.end(), m.begin() + 200);
  standin::StampChecksum(m.data());
  return m;
}

// Names its action by the same combined word as ActionAdded, here at byte 28, with the blob from
// byte 36.
Bytes ActionParams(uint16_t instance) {
  const Bytes blob = ParamBlob();
  Bytes m = standin::MakeMessage(49, 0, 0, 0, 36 + blob.size());
  standin::PutU32(m, 28, uint32_t{20} << 16 | instance);
  std::copy(blob.begin(), blob.end(), m.begin() + 36);
  standin::StampChecksum(m.data());
  return m;
}

// The folder must already exist, as the stream does not create it. A failed open leaves the stream
// in error, so the write does nothing and the result is false.
bool Write(const std::string& folder, const char* name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: client-messages-seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  using namespace standin;
  const standin::JobFile page{.step = 1, .name = "p1.pgb", .page = 4};
  const standin::JobFile sep{.step = 1, .name = "p1 Cyan.pgb", .type = 4, .page = 4, .colour = 1};

  // The target applies frames in order to one model, so the job records come before the messages
  // that name 1001 and 1002.
  Bytes jobs;
  Frame(jobs, JobRecordMessage(34, JobOf(1001, 2)));
  Frame(jobs, JobRecordMessage(34, JobOf(1002, 6)));
  Frame(jobs, JobRecordMessage(35, JobOf(1001, 3)));
  Frame(jobs, StepFilesMessage(1001, {page, sep}));
  Frame(jobs, FileAddedMessage(1001, {.step = 1, .name = "p2.pgb", .page = 5}));
  Frame(jobs, TextMessage(53, 296, {1001, 1}, 36, "p2.pgb"));
  Frame(jobs, LogLinesMessage(1001, {{.category = 2, .text = "ripping"}, {.text = "done"}}));
  Frame(jobs, LogLineMessage(1002, {.category = 3, .text = "held"}));
  Frame(jobs, WordsMessage(43, 40, {1001, 6, 1}));
  Frame(jobs, WordsMessage(39, 40, {1001, 50, 1}));
  Frame(jobs, TextMessage(55, 96, {1001}, 32, "Renamed"));
  Frame(jobs, TextMessage(61, 1068, {1001, 4}, 40, "notes"));
  Frame(jobs, JobInksMessage(JobOf(1001, 2)));
  Frame(jobs, QueueMessage({1002, 1001}));
  Frame(jobs, WordsMessage(45, 56, {1002, 3}));

  Bytes actions;
  Frame(actions, ActionAdded(1));
  Frame(actions, ActionAdded(2));
  Frame(actions, ActionParams(2));
  // 0x00140001 is the first action added above: 20 in the upper half, instance 1 in the lower.
  Frame(actions, WordsMessage(51, 36, {0x00140001, 2}));
  Frame(actions, WordsMessage(44, 32, {0x00140001}));

  // Each seed is an input of its own and starts from a fresh model, so these messages meet none of
  // the jobs or actions of the other two.
  Bytes server;
  Frame(server, WordsMessage(50, 40, {7, 44}));
  Frame(server, TextMessage(47, 156, {}, 60, "Order"));
  Frame(server, TextMessage(48, 100, {1, 1}, 36, "Customer"));
  Frame(server, TextMessage(58, 60, {2}, 48, "Help"));
  Frame(server, TextMessage(59, 896, {}, 28, "Warm"));
  Frame(server, WordsMessage(60, 52, {0, 0, 21, 1}));

  // The first write that fails stops the rest, and the exit code is then 1; a wrong argument count
  // gives 2.
  const bool ok = Write(folder, "jobs", jobs) && Write(folder, "actions", actions) &&
                  Write(folder, "server", server);
  return ok ? 0 : 1;
}
