/*
 * Fills a Fixture from a JSON file or with generated items. LoadFixture parses the file, checks
 * its texts against the wire encoding and only then changes the Fixture, so a failed load leaves
 * it as it was. Users, field labels and lists replace what was there when their section is
 * present, while logs, workflows, jobs, devices, sets and actions are added to it. Workflows are
 * read before jobs because each job copies its workflow by name. GenerateInto appends numbered
 * items section by section, so a failure there keeps what earlier sections added.
 */
#include "tools/everore-standin/Fixture.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "tools/everore-standin/WireText.h"

namespace standin {
namespace {

// Deleter for the unique_ptr that owns the parsed tree, so that each return from LoadFixture frees
// it. The cJSON pointers handed to the helpers only borrow from that tree, which is why texts are
// copied into strings.
struct JsonFree {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};

std::string String(const cJSON* object, const char* name, const std::string& fallback) {
  // A missing name gives null, which cJSON_IsString answers with false, so absent and wrongly
  // typed values both take the fallback. cJSON compares names without regard to case.
  const cJSON* item = cJSON_GetObjectItem(object, name);
  return cJSON_IsString(item) ? std::string(item->valuestring) : fallback;
}

int64_t Number(const cJSON* object, const char* name, int64_t fallback) {
  const cJSON* item = cJSON_GetObjectItem(object, name);
  // Read from valuedouble because valueint stops at 2147483647, which would spoil unsigned values
  // such as 3000000000. A fraction is cut off: 2.9 becomes 2.
  return cJSON_IsNumber(item) ? static_cast<int64_t>(item->valuedouble) : fallback;
}

std::vector<std::string> Strings(const cJSON* array) {
  std::vector<std::string> out;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) {
    // Items that are not strings are left out and later ones move up: ["a", 5, "b"] gives two
    // strings. A null array gives an empty result.
    if (cJSON_IsString(item)) out.emplace_back(item->valuestring);
  }
  return out;
}

// Hex digits, two per byte; what is not a digit pair ends the bytes.
void HexInto(const std::string& hex, std::vector<uint8_t>& bytes) {
  // Bounded by both lengths, so the vector never grows and digits beyond it are ignored. A last
  // single digit is dropped: "0A1" sets one byte, 10. Bytes not reached keep their values.
  for (size_t i = 0; i + 1 < hex.size() && i / 2 < bytes.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    char* end = nullptr;
    const long v = std::strtol(pair.c_str(), &end, 16);
    // For "4G" strtol stops after the 4, so end falls short of both characters and the loop ends
    // before that byte is written.
    if (end != pair.c_str() + 2) break;
    bytes[i / 2] = static_cast<uint8_t>(v);
  }
}

Workflow FixtureWorkflow(const cJSON* item) {
  // WithRoot supplies the hot-folder root as the first step, which the grouping name below is
  // written into. The steps of the fixture are appended behind it.
  Workflow w =
      Workflow::WithRoot(static_cast<int32_t>(Number(item, "id", 0)), String(item, "name", ""));
  w.enabled = static_cast<int32_t>(Number(item, "enabled", 1));
  w.priority = static_cast<int32_t>(Number(item, "priority", 0));
  // The copies, in the word ahead of the output options block and in the
  // block's first: unsigned, so 3000000000 is sent as it is.
  w.copies = static_cast<int32_t>(static_cast<uint32_t>(Number(item, "copies", 0)));
  w.options[0] = w.copies;
  w.hotFolder = String(item, "hotFolder", "");
  // The grouping rule name of the hot-folder root: 98 bytes from 132 of its
  // area (at most 97 characters).
  const std::string grouping = String(item, "grouping", "");
  std::copy_n(grouping.begin(), std::min<size_t>(grouping.size(), 97),
              w.steps.front().area.begin() + 132);
  // Highest handle among the steps given, from which the default nextHandle is derived.
  uint32_t highest = 0;
  const cJSON* s = nullptr;
  cJSON_ArrayForEach(s, cJSON_GetObjectItem(item, "steps")) {
    WorkflowStep step;
    step.name = String(s, "name", "Step");
    step.handle = static_cast<uint32_t>(Number(s, "handle", 0));
    step.depth = static_cast<uint8_t>(Number(s, "depth", 1));
    step.kind = static_cast<int32_t>(Number(s, "kind", 3));
    step.type = static_cast<uint16_t>(Number(s, "type", 13));
    step.instance = static_cast<uint16_t>(Number(s, "instance", 1));
    // The default passes through int64_t unchanged and becomes a word with all 32 bits set.
    step.input = static_cast<uint32_t>(Number(s, "input", 0xFFFFFFFF));
    step.output = static_cast<uint32_t>(Number(s, "output", 0xFFFFFFFF));
    step.pause = static_cast<int32_t>(Number(s, "pause", 0));
    step.sync = static_cast<int32_t>(Number(s, "sync", 0));
    step.icon = static_cast<int32_t>(Number(s, "icon", 0));
    // The raw area goes in first, so that the page setup name and device id below overwrite their
    // own parts of it. Without a "pageSetup" or "device" the bytes from the hex stay.
    HexInto(String(s, "area", ""), step.area);
    // A RIP step's page setup name: the first 64 bytes of the first part.
    const std::string pageSetup = String(s, "pageSetup", "");
    std::copy_n(pageSetup.begin(), std::min<size_t>(pageSetup.size(), 63), step.area.begin() + 4);
    // The id of the step's output device: at 316 of a RIP or direct output
    // step's area, at 224 of any other step's.
    if (const cJSON* device = cJSON_GetObjectItem(s, "device"); cJSON_IsNumber(device)) {
      // The step through int32_t lets a negative id work, as converting a negative double straight
      // to unsigned is undefined. An id of -1 becomes four bytes of 0xFF.
      const auto id = static_cast<uint32_t>(static_cast<int32_t>(device->valuedouble));
      const size_t at = step.type == 20 || step.type == 29 ? 316 : 224;
      // Lowest byte first: id 258 is stored as 2, 1, 0, 0.
      for (size_t i = 0; i < 4; ++i) step.area[at + i] = static_cast<uint8_t>(id >> (8 * i));
    }
    // Settings may be a string, taken as it stands, or any other JSON value, printed without
    // spaces: {"OkiMediaSize": "A4"} is kept as {"OkiMediaSize":"A4"}.
    if (const cJSON* settings = cJSON_GetObjectItem(s, "settings")) {
      if (cJSON_IsString(settings)) {
        step.settings = settings->valuestring;
      } else if (char* text = cJSON_PrintUnformatted(settings)) {
        step.settings = text;
        // The printed text is allocated by cJSON and belongs to the caller, so it is released once
        // copied.
        cJSON_free(text);
      }
    }
    highest = std::max(highest, step.handle);
    w.steps.push_back(std::move(step));
  }
  // One above the highest handle unless the fixture names another: handles 1, 2 and 5 give 6, and
  // a workflow without steps gives 1.
  w.nextHandle = static_cast<uint32_t>(Number(item, "nextHandle", highest + 1));
  return w;
}

// A job of the fixture: its workflow copied by name (a bare root when the
// name is not among the workflows), its files by step, its log and inks.
// An ink is its name, or {"name", "type", "cmyk": [thousandths], "angle"}.
bool ReadInk(const cJSON* ink, std::string& name, Job::InkDetail& detail) {
  // An ink given as a plain name leaves detail untouched, so the caller's default values stand for
  // its type, colour and angle.
  if (cJSON_IsString(ink)) {
    name = ink->valuestring;
    return true;
  }
  // False tells the caller to skip the entry; name and detail are then unchanged.
  if (!cJSON_IsObject(ink)) return false;
  name = String(ink, "name", "");
  detail.type = static_cast<int32_t>(Number(ink, "type", 0));
  detail.angle = String(ink, "angle", "");
  const cJSON* c = nullptr;
  size_t i = 0;
  cJSON_ArrayForEach(c, cJSON_GetObjectItem(ink, "cmyk")) {
    // Values after the fourth are ignored, and with fewer the remaining places keep their
    // defaults.
    if (i < 4) detail.cmyk[i++] = static_cast<int32_t>(c->valuedouble);
  }
  return true;
}

Job FixtureJob(const cJSON* item, const std::vector<Workflow>& workflows) {
  Job j;
  j.number = static_cast<int32_t>(Number(item, "number", 0));
  j.name = String(item, "name", "");
  j.secondName = String(item, "secondName", "");
  j.state = static_cast<int32_t>(Number(item, "state", 0));
  j.progress = static_cast<int8_t>(Number(item, "progress", 0));
  j.currentStep = static_cast<uint32_t>(Number(item, "step", 0));
  j.master = static_cast<int32_t>(Number(item, "master", -1));
  j.flags = static_cast<uint32_t>(Number(item, "flags", 0));
  j.mark = static_cast<int32_t>(Number(item, "mark", 0));
  j.options[0] = static_cast<int32_t>(Number(item, "copies", 0));
  const std::vector<std::string> fields = Strings(cJSON_GetObjectItem(item, "fields"));
  // Fields are matched to their places by order; those after the fourth are ignored.
  for (size_t i = 0; i < fields.size() && i < 4; ++i) j.fields[i] = fields[i];
  j.workflowName = String(item, "workflow", "");
  // Set first so that a job whose workflow name matches nothing still has a workflow with a root
  // step.
  j.workflow = Workflow::WithRoot(1, "Job workflow");
  for (const Workflow& w : workflows) {
    // The search goes on after a match, so among workflows sharing a name the last one wins.
    if (w.name == j.workflowName) j.workflow = w;
  }
  const cJSON* f = nullptr;
  cJSON_ArrayForEach(f, cJSON_GetObjectItem(item, "files")) {
    JobFile file;
    file.step = static_cast<uint32_t>(Number(f, "step", 0));
    file.name = String(f, "name", "page");
    file.type = static_cast<uint32_t>(Number(f, "type", 16));
    file.page = static_cast<uint32_t>(Number(f, "page", 1));
    file.colour = static_cast<uint32_t>(Number(f, "colour", 0));
    file.flags = static_cast<uint32_t>(Number(f, "flags", 0));
    file.path = String(f, "path", "");
    // The page count is the highest page number, not the number of files: files for pages 1, 1 and
    // 3 give 3. A file without a "page" counts as page 1.
    j.pageCount = std::max<int32_t>(j.pageCount, static_cast<int32_t>(file.page));
    j.files.push_back(file);
  }
  const cJSON* l = nullptr;
  cJSON_ArrayForEach(l, cJSON_GetObjectItem(item, "log")) {
    j.log.push_back({.category = static_cast<int32_t>(Number(l, "category", 1)),
                     .time = static_cast<uint32_t>(Number(l, "time", 0)),
                     .step = static_cast<uint32_t>(Number(l, "step", 0)),
                     .text = String(l, "text", "")});
  }
  const cJSON* ink = nullptr;
  cJSON_ArrayForEach(ink, cJSON_GetObjectItem(item, "inks")) {
    std::string name;
    Job::InkDetail detail;
    // Skipping before either push keeps inks and inkDetails the same length, so that one index
    // fits both.
    if (!ReadInk(ink, name, detail)) continue;
    j.inks.push_back(name);
    j.inkDetails.push_back(detail);
  }
  j.inkStep = static_cast<uint32_t>(Number(item, "inkStep", 0));
  j.simpleInk = static_cast<int32_t>(Number(item, "simpleInk", 0));
  const cJSON* display = nullptr;
  size_t d = 0;
  cJSON_ArrayForEach(display, cJSON_GetObjectItem(item, "inkDisplay")) {
    // At most four values are taken, which is all that inkDisplay is filled with here.
    if (d < 4) j.inkDisplay[d++] = static_cast<int32_t>(display->valuedouble);
  }
  return j;
}

// A generated workflow: the root, an export step and a step below it.
Workflow GeneratedWorkflow(long i) {
  Workflow w = Workflow::WithRoot(static_cast<int32_t>(i), "Workflow " + std::to_string(i));
  WorkflowStep exportStep;
  exportStep.name = "Export";
  exportStep.handle = 1;
  exportStep.type = 13;
  WorkflowStep copy;
  copy.name = "Copy";
  copy.handle = 2;
  copy.type = 19;
  // The greater depth, placed right after the export step, is what puts this step below it.
  copy.depth = 2;
  w.steps.push_back(exportStep);
  w.steps.push_back(copy);
  // One above the highest handle used, as FixtureWorkflow would derive it.
  w.nextHandle = 3;
  return w;
}

// The first text of the fixture that the wire encoding cannot carry, or null.
const cJSON* Unencodable(const cJSON* item) {
  // Recursion ends at a string. Arrays and objects both keep their items as children, so one loop
  // walks either, depth first, and the text reported is the first in file order.
  if (cJSON_IsString(item)) return ToWire(item->valuestring) ? nullptr : item;
  const cJSON* child = nullptr;
  cJSON_ArrayForEach(child, item) {
    if (const cJSON* found = Unencodable(child)) return found;
  }
  return nullptr;
}

}  // namespace

bool LoadFixture(const std::string& path, Fixture& f, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // An empty file or broken JSON gives a null root, which the next test reports together with a
  // root that is not an object.
  std::unique_ptr<cJSON, JsonFree> root(cJSON_Parse(text.str().c_str()));
  if (!root || !cJSON_IsObject(root.get())) {
    error = path + " is not a JSON object";
    return false;
  }
  // Covers the whole tree, including sections that nothing below reads, and runs before the first
  // change to f. Later code can therefore rely on these texts having a wire form.
  if (const cJSON* text = Unencodable(root.get())) {
    error = path + ": the text \"" + std::string(text->valuestring) + "\" has no form in " +
            WireEncodingName() + ", the clients' encoding";
    return false;
  }
  const cJSON* r = root.get();
  if (const cJSON* s = cJSON_GetObjectItem(r, "server")) {
    // The current value serves as the fallback, so a "server" section with only some of its
    // entries leaves the others alone.
    f.serverName = String(s, "name", f.serverName);
    f.serverText = String(s, "text", f.serverText);
    f.version = static_cast<int32_t>(Number(s, "version", f.version));
    if (const cJSON* p = cJSON_GetObjectItem(s, "paths")) {
      f.paths = Strings(p);
      // Always exactly two paths: missing ones become empty and extra ones are cut.
      f.paths.resize(2);
    }
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItem(s, "texts")) {
      // Here the member's own name is the query and its value the answer. A query that is already
      // known gets the new answer.
      if (cJSON_IsString(item)) f.texts[item->string] = item->valuestring;
    }
  }
  if (const cJSON* users = cJSON_GetObjectItem(r, "users")) {
    // A "users" section replaces the built-in operator, so an empty array leaves no users at all.
    // Without the section the built-in one stays.
    f.users.clear();
    const cJSON* u = nullptr;
    cJSON_ArrayForEach(u, users) {
      User user;
      user.name = String(u, "name", "");
      user.password = String(u, "password", "");
      // The fallback is the User default of 0x3F, so the number is kept in one place.
      user.rights = static_cast<uint32_t>(Number(u, "rights", user.rights));
      user.productType = static_cast<int32_t>(Number(u, "productType", 0));
      user.options = static_cast<int32_t>(Number(u, "options", 0));
      user.webPort = static_cast<int32_t>(Number(u, "webPort", 0));
      user.secondWord = static_cast<int32_t>(Number(u, "secondWord", 0));
      user.thirdWord = static_cast<int32_t>(Number(u, "thirdWord", 0));
      f.users.push_back(user);
    }
  }
  if (const cJSON* labels = cJSON_GetObjectItem(r, "fieldLabels")) {
    f.fieldLabels = Strings(labels);
    // Keeps the label count at four, in step with the four custom fields a job takes.
    f.fieldLabels.resize(4);
  }
  if (const cJSON* lists = cJSON_GetObjectItem(r, "lists")) {
    f.lists.clear();
    const cJSON* l = nullptr;
    // Each entry keeps its position, and one that is not an array becomes an empty list.
    cJSON_ArrayForEach(l, lists) f.lists.push_back(Strings(l));
    // Pads to seven lists when fewer are given; unlike the labels and paths, extra ones are kept.
    if (f.lists.size() < 7) f.lists.resize(7);
  }
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItem(r, "logs")) {
    f.logs.push_back({.log = static_cast<uint32_t>(Number(item, "log", 0)),
                      .number = static_cast<uint32_t>(Number(item, "number", 0)),
                      .value = static_cast<uint32_t>(Number(item, "value", 0)),
                      .type = static_cast<uint32_t>(Number(item, "type", 1)),
                      .time = static_cast<uint32_t>(Number(item, "time", 0)),
                      .text = String(item, "text", "")});
  }
  // Has to come before the jobs: FixtureJob looks only among the workflows already in f, and a job
  // read earlier would get a bare root.
  cJSON_ArrayForEach(item, cJSON_GetObjectItem(r, "workflows")) {
    f.workflows.push_back(FixtureWorkflow(item));
  }
  cJSON_ArrayForEach(item, cJSON_GetObjectItem(r, "jobs")) {
    f.jobs.push_back(FixtureJob(item, f.workflows));
  }
  cJSON_ArrayForEach(item, cJSON_GetObjectItem(r, "devices")) {
    // Only an explicit false takes a device offline; a missing "online" leaves it online.
    f.devices.push_back({.id = static_cast<int32_t>(Number(item, "id", 0)),
                         .type = static_cast<int32_t>(Number(item, "type", 0)),
                         .name = String(item, "name", ""),
                         .online = !cJSON_IsFalse(cJSON_GetObjectItem(item, "online")),
                         .status = String(item, "status", ""),
                         .mediaMode = static_cast<int32_t>(Number(item, "mediaMode", 1)),
                         .cutterOffset = static_cast<int32_t>(Number(item, "cutterOffset", 0)),
                         .sheetCount = static_cast<int32_t>(Number(item, "sheetCount", -1)),
                         .heads = static_cast<int32_t>(Number(item, "heads", 0)),
                         .setup = static_cast<int32_t>(Number(item, "setup", 1)),
                         .duplex = static_cast<int32_t>(Number(item, "duplex", 0))});
  }
  cJSON_ArrayForEach(item, cJSON_GetObjectItem(r, "sets")) {
    AdjustmentSet set{.id = static_cast<int32_t>(Number(item, "id", 0)),
                      .name = String(item, "name", ""),
                      .description = String(item, "description", "")};
    const cJSON* ink = nullptr;
    cJSON_ArrayForEach(ink, cJSON_GetObjectItem(item, "inks")) {
      std::string name;
      Job::InkDetail detail;
      // As for a job's inks, a skipped entry adds neither a name nor a detail, so the two lists
      // stay aligned.
      if (!ReadInk(ink, name, detail)) continue;
      set.inks.push_back(name);
      set.inkDetails.push_back(detail);
    }
    f.sets.push_back(std::move(set));
  }
  cJSON_ArrayForEach(item, cJSON_GetObjectItem(r, "actions")) {
    // The fallbacks repeat the member defaults of Action, since naming a member here bypasses its
    // own default. Change the two together.
    Action a{.name = String(item, "name", ""),
             .step = String(item, "step", ""),
             .kind = static_cast<int32_t>(Number(item, "kind", 3)),
             .type = static_cast<uint16_t>(Number(item, "type", 20)),
             .instance = static_cast<uint16_t>(Number(item, "instance", 1)),
             .input = static_cast<uint32_t>(Number(item, "input", 1)),
             .output = static_cast<uint32_t>(Number(item, "output", 1)),
             .state = static_cast<int32_t>(Number(item, "state", 0)),
             .icon = static_cast<int32_t>(Number(item, "icon", 0)),
             .mode = static_cast<int32_t>(Number(item, "mode", 0)),
             .flags = static_cast<uint32_t>(Number(item, "flags", 0)),
             .group = static_cast<int32_t>(Number(item, "group", 0)),
             .layout = static_cast<uint8_t>(Number(item, "layout", 3))};
    const cJSON* record = nullptr;
    cJSON_ArrayForEach(record, cJSON_GetObjectItem(item, "records")) {
      // Each record is a plain list of texts, and its first text is kept like the others.
      a.records.push_back(Strings(record));
    }
    const cJSON* block = nullptr;
    cJSON_ArrayForEach(block, cJSON_GetObjectItem(item, "blocks")) {
      // Blocks and lists end up in the same Marked form; only the key of their strings differs,
      // "values" here and "items" below.
      a.blocks.push_back({.marker = String(block, "marker", ""),
                          .name = String(block, "name", ""),
                          .strings = Strings(cJSON_GetObjectItem(block, "values"))});
    }
    cJSON_ArrayForEach(block, cJSON_GetObjectItem(item, "lists")) {
      a.lists.push_back({.marker = String(block, "marker", ""),
                         .name = String(block, "name", ""),
                         .strings = Strings(cJSON_GetObjectItem(block, "items"))});
    }
    f.actions.push_back(std::move(a));
  }
  return true;
}

namespace {

// A RIP action with `pageSetups` page setups: their names as the first
// record, one page-setup block each, and a separations list each.
Action GeneratedAction(long i, int pageSetups) {
  const std::string number = std::to_string(i);
  // Type 20 with instance 1 makes Id() 20 * 65536 + 1 = 1310721, so the running instance is what
  // tells generated actions apart.
  Action a{.name = "RIP " + number,
           .step = "RIP " + number,
           .type = 20,
           .instance = static_cast<uint16_t>(i),
           .input = 1,
           .output = 2,
           .mode = 1};
  // The record opens with its title and the setup names follow: two page setups give "Page
  // setups", "Setup 1", "Setup 2". With none, the title stands alone.
  std::vector<std::string> names = {"Page setups"};
  for (int p = 1; p <= pageSetups; ++p) {
    const std::string name = "Setup " + std::to_string(p);
    names.push_back(name);
    // The block carries the same name that went into the record, which ties the two together. Its
    // 21 strings have no labels, so their order matters.
    a.blocks.push_back({.marker = "**++**SRA_PSU_PARAMS**--**",
                        .name = name,
                        .strings = {"CMYK",
                                    "(None)",
                                    "Trap " + std::to_string(p),
                                    "(None)",
                                    "(None)",
                                    "2400",
                                    "100",
                                    "100",
                                    "false",
                                    "true",
                                    "Model " + number,
                                    "90",
                                    "x",
                                    "(None)",
                                    "false",
                                    "false",
                                    "(None)",
                                    "(None)",
                                    "(None)",
                                    "false",
                                    "true"}});
    a.lists.push_back(
        {.marker = "**++**CSS_STRINGSPEC**--**", .name = name, .strings = {"CMYK", "Black"}});
  }
  // Added after the loop because the record needs every name; moving it is fine as names is not
  // used again.
  a.records.push_back(std::move(names));
  return a;
}

// A generated job: a RIP step with an output step, a page file and a log
// line.
Job GeneratedJob(long i) {
  Job j;
  // Numbers start at 1001 for the first job.
  j.number = static_cast<int32_t>(1000 + i);
  j.name = "Job " + std::to_string(i);
  // States run through 0 to 18 and start again: job 18 has state 18 and job 19 has state 0.
  j.state = static_cast<int32_t>(i % 19);
  j.workflow = Workflow::WithRoot(1, "Job workflow");
  WorkflowStep rip;
  rip.name = "RIP";
  rip.handle = 1;
  rip.type = 20;
  WorkflowStep output;
  output.name = "Output";
  output.handle = 2;
  output.type = 21;
  // Depth 2 right after the RIP step places the output step below it.
  output.depth = 2;
  j.workflow.steps.push_back(rip);
  j.workflow.steps.push_back(output);
  j.workflow.nextHandle = 3;
  // Step 1 is the handle of the RIP step above, so the file and the log line both belong to that
  // step.
  j.files.push_back({.step = 1, .name = "page1.pgb", .page = 1});
  // Set by hand to match the single page file; only FixtureJob works the count out from the files.
  j.pageCount = 1;
  j.log.push_back({.category = 2, .step = 1, .text = "ripped"});
  return j;
}

}  // namespace

bool GenerateInto(const std::string& spec, Fixture& f, std::string& error) {
  std::stringstream parts(spec);
  std::string part;
  // Parts are handled from left to right, so "pagesetups" affects only the actions that come after
  // it. An empty spec adds nothing and succeeds.
  while (std::getline(parts, part, ',')) {
    const size_t eq = part.find('=');
    const std::string key = part.substr(0, eq);
    // Stays -1 when the part has no "=", so the range test below also catches a missing count.
    long n = -1;
    if (eq != std::string::npos) n = std::strtol(part.c_str() + eq + 1, nullptr, 10);
    if (n < 0 || n > 1000000) {
      error = "bad count in \"" + part + "\"";
      return false;
    }
    // A setting, not a section: it stores the count and creates no items.
    if (key == "pagesetups") {
      f.generatedPageSetups = static_cast<int>(n);
      continue;
    }
    for (long i = 1; i <= n; ++i) {
      const std::string number = std::to_string(i);
      // Devices vary with their number: types cycle through 0 to 7 and each third device is
      // offline, so device 9 has type 1 and is offline.
      if (key == "jobs")
        f.jobs.push_back(GeneratedJob(i));
      else if (key == "workflows")
        f.workflows.push_back(GeneratedWorkflow(i));
      else if (key == "devices")
        f.devices.push_back({.id = static_cast<int32_t>(i),
                             .type = static_cast<int32_t>(i % 8),
                             .name = "Device " + number,
                             .online = i % 3 != 0,
                             .status = "Status of device " + number + ",ready,1,"});
      else if (key == "actions")
        f.actions.push_back(GeneratedAction(i, f.generatedPageSetups));
      else {
        // Reached on the first pass, before anything is added for this key.
        error = "unknown section \"" + key + "\"";
        return false;
      }
    }
  }
  return true;
}

}  // namespace standin
