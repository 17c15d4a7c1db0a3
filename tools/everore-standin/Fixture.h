#pragma once
// What the stand-in server knows: users, server texts, the labels of the
// custom job fields, the server paths, the system lists and log entries, and
// the jobs, devices and workflows that later parts of the model take. Read
// from a JSON file (every section optional):
//
// {
//   "server": {"name": "...", "text": "...", "version": 2500,
//              "paths": ["\\\\srv\\hot", "\\\\srv\\out"],
//              "texts": {"query": "answer"}},
//   "users": [{"name": "operator", "password": "secret", "rights": 63,
//              "productType": 2, "options": 1, "webPort": 8080,
//              "secondWord": 0, "thirdWord": 0}],
//   "fieldLabels": ["Customer", "Order", "", ""],
//   "lists": [["grouping 1"], [], [], ["Help", "web/help.html"], ["1", "0"], [], []],
//   "logs": [{"log": 0, "number": 0, "value": 0, "type": 1, "time": 0, "text": "Started"}],
//   "jobs": [{"number": 1001, "name": "Brochure", "state": 3, "progress": 40, "step": 1,
//             "master": 1001, "workflow": "Proof", "fields": ["ACME"],
//             "files": [{"step": 1, "name": "p1.pgb", "type": 16, "page": 1, "colour": 0,
//                        "flags": 0, "path": ""}],
//             "log": [{"category": 2, "step": 1, "text": "held"}], "inks": ["Orange"]}],
//             (an ink may be {"name", "type", "cmyk": [thousandths], "angle"}; the job may
//             add "inkStep", "simpleInk" and "inkDisplay": [thousandths])
//   "workflows": [{"id": 1, "name": "Proof", "enabled": 1, "hotFolder": "\\\\srv\\hot",
//                  "grouping": "grouping 1" (the hot-folder root's grouping rule name),
//                  "nextHandle": 3,
//                  "steps": [{"name": "RIP", "handle": 1, "depth": 1, "type": 20,
//                             "instance": 1, "kind": 3, "input": 1, "output": 2,
//                             "pause": 0, "sync": 0, "icon": 0,
//                             "pageSetup": "Proof" or "area": "hex of up to 328 bytes",
//                             "device": 1 (the id of its output device),
//                             "settings": {"OkiMediaSize": "A4"}}]}],
//   (the hot-folder root is added before the steps given)
//   "devices": [{"id": 1, "type": 0, "name": "Plate setter", "online": true,
//                "status": "status text of its kind",
//                "mediaMode": 1, "cutterOffset": 0, "sheetCount": -1 (type 1),
//                "heads": 3, "setup": 1, "duplex": 1 (type 2)}],
//   "sets": [{"id": 21, "name": "Warm", "description": "coated stock",
//             "inks": ["Orange", "Green"]}],
//             (an ink may be {"name", "type", "cmyk": [thousandths]}: its adjusted colour)
//   "actions": [{"name": "RIP 1", "step": "RIP", "kind": 3, "type": 20, "instance": 1,
//                "input": 1, "output": 2, "state": 0, "icon": 0, "mode": 1,
//                "flags": 0, "group": 0, "layout": 3,
//                "records": [["Page setups", "Proof"]],
//                "blocks": [{"marker": "**++**SRA_PSU_PARAMS**--**", "name": "Proof",
//                            "values": ["CMYK", "..."]}],
//                "lists": [{"marker": "**++**CSS_STRINGSPEC**--**", "name": "Proof",
//                           "items": ["CMYK", "Black"]}]}]
// }

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/everore-standin/JobCodec.h"
#include "tools/everore-standin/WorkflowCodec.h"

namespace standin {

struct User {
  std::string name;
  std::string password;
  uint32_t rights = 0x3F;
  int32_t productType = 0;
  int32_t options = 0;
  int32_t webPort = 0;
  int32_t secondWord = 0;
  int32_t thirdWord = 0;
};

struct LogEntry {
  uint32_t log = 0;
  uint32_t number = 0;
  uint32_t value = 0;
  uint32_t type = 1;
  uint32_t time = 0;
  std::string text;
};

struct Device {
  int32_t id = 0;
  int32_t type = 0;
  std::string name;
  bool online = true;
  std::string status;  // a kind-8 status text, for the kinds that have one
  // The cutter's settings (type 1).
  int32_t mediaMode = 1;
  int32_t cutterOffset = 0;
  int32_t sheetCount = -1;
  // The print engine's settings (type 2), sent at log-in when it has heads.
  int32_t heads = 0;
  int32_t setup = 1;
  int32_t duplex = 0;
};

// A spot colour adjustment set: its spot inks by name.
struct AdjustmentSet {
  int32_t id = 0;
  std::string name;
  std::string description;
  std::vector<std::string> inks{};
  // The fixture's values of each ink (same order): its colour, adjusted.
  std::vector<Job::InkDetail> inkDetails{};
  // The entries a client saved (request 26), sent back as they came.
  std::vector<uint8_t> inkEntries{};
  // The ink block's header as a client saved it: simple ink switch, step,
  // the set chosen and the display colour.
  int32_t simpleInk = 0;
  uint32_t inkStep = 0;
  int32_t inkSet = -1;
  int32_t inkDisplay[4] = {0, 0, 0, 0};
  int lockedBy = 0;  // the client number holding its lock, 0 none
};

// A marked block or list of an action's parameters: its marker, the page
// setup or device it belongs to, then its strings.
struct Marked {
  std::string marker;
  std::string name;
  std::vector<std::string> strings;
};

// An action of the catalogue. Its parameter text is written from the plain
// records, then one record holding every block, then one record per list.
struct Action {
  std::string name;
  std::string step;
  int32_t kind = 3;
  uint16_t type = 20;
  uint16_t instance = 1;
  uint32_t input = 1;
  uint32_t output = 1;
  int32_t state = 0;
  int32_t icon = 0;
  int32_t mode = 0;
  uint32_t flags = 0;
  int32_t group = 0;
  uint8_t layout = 3;
  std::vector<std::vector<std::string>> records{};
  std::vector<Marked> blocks{};
  std::vector<Marked> lists{};

  uint32_t Id() const { return uint32_t{type} << 16 | instance; }
};

struct Fixture {
  std::string serverName = "DIR Everore stand-in";
  std::string serverText = "stand-in server";
  int32_t version = 2500;
  std::vector<std::string> paths = {"", ""};
  std::map<std::string, std::string> texts;
  std::vector<User> users = {User{.name = "operator", .password = "secret"}};
  std::vector<std::string> fieldLabels = {"", "", "", ""};
  std::vector<std::vector<std::string>> lists = std::vector<std::vector<std::string>>(7);
  std::vector<LogEntry> logs;
  std::vector<Job> jobs;
  std::vector<Workflow> workflows;
  std::vector<Device> devices;
  std::vector<AdjustmentSet> sets;
  std::vector<Action> actions;
  // Page setups of each generated action.
  int generatedPageSetups = 200;
};

// Reads a fixture file over the defaults; false with `error` set when the
// file cannot be read or is not such JSON.
bool LoadFixture(const std::string& path, Fixture& fixture, std::string& error);
// Adds generated jobs, devices, workflows and RIP actions:
// "jobs=N,devices=M,workflows=K,pagesetups=P,actions=A" (each action with P
// page setups, 200 unless given before it).
bool GenerateInto(const std::string& spec, Fixture& fixture, std::string& error);

}  // namespace standin
