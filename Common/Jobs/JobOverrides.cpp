// The job-ticket part of a JSON override request: the workflow copy's steps
// answer their settings, and the ticket answers the custom fields and the
// output options under "Job Ticket" by the names the request asks for.

#include <cjson/cJSON.h>

#include <string>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/Jobs/JobsDB.h"
#include "Common/Json/JsonHelpers.h"
#include "Common/Messages/ModelLock.h"

namespace {

// Keys compare without regard to the case of ASCII letters.
bool SameJobText(const std::string& a, const char* b) {
  return SameClientTextNoCase(a, b);
}

}  // namespace

int CJobsDB::AnswerJobOverrides(int32_t job, const cJSON* request, cJSON* reply) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  if (!t) return joberr::kNoSuchJob;
  return WriteJobTicketOverrides(*t, request, reply);
}

// Takes no model lock of its own; AnswerJobOverrides holds it for the whole call. The result is
// that of the workflow's steps alone: a ticket name that matches nothing below is left out of the
// reply without an error.
int CJobsDB::WriteJobTicketOverrides(CJobTicket& ticket, const cJSON* request, cJSON* reply) {
  const cJSON* overrides = JsonGetChild(request, "overrides");
  const int result = ticket.workflow.WriteStepOverrides(overrides, reply, nullptr);
  const cJSON* wanted = JsonGetChild(overrides, "Job Ticket");
  if (!wanted || !reply) return result;
  cJSON* out = cJSON_CreateObject();
  // The reply owns the object from here on, so it is freed with the reply. Adding it before it is
  // filled means "Job Ticket" appears even when no name matched.
  cJSON_AddItemToObject(reply, "Job Ticket", out);
  const CJobOutputOptions& o = ticket.workflow.outputOptions;
  const int count = cJSON_GetArraySize(wanted);
  for (int i = 0; i < count; ++i) {
    const cJSON* element = cJSON_GetArrayItem(wanted, i);
    const char* value = cJSON_GetStringValue(element);
    // cJSON_GetStringValue gives null for an element that is not a string.
    const std::string name = CStdStr(value ? value : "").Trimmed();
    auto text = [&](const std::string& v) {
      // The key is the request's own spelling after trimming, so "collate" is answered under
      // "collate".
      cJSON_AddItemToObject(out, name.c_str(), cJSON_CreateString(v.c_str()));
    };
    static const char* const kFields[] = {"CustomField1", "CustomField2", "CustomField3",
                                          "CustomField4"};
    bool done = false;
    for (int f = 0; f < 4 && !done; ++f) {
      if (SameJobText(name, kFields[f])) {
        // Job fields count from 1: CustomField1 is found at f = 0 and read as field 1.
        text(ticket.info.GetJobField(f + 1));
        done = true;
      }
    }
    if (done) continue;
    if (SameJobText(name, "Collate")) {
      text(o.collate == 1 ? "true" : "false");
    } else if (SameJobText(name, "ReversePageOrder")) {
      text(o.reverseOrder == 1 ? "true" : "false");
    } else if (SameJobText(name, "NumberOfCopies")) {
      cJSON_AddItemToObject(out, name.c_str(), cJSON_CreateNumber(o.copies));
    } else if (SameJobText(name, "PageRange")) {
      cJSON* range = cJSON_CreateArray();
      // All pages are answered as [0, 0], whatever range is stored; pages 3 to 7 give [3, 7].
      const bool all = o.allPages == 1;
      cJSON_AddItemToArray(range, cJSON_CreateNumber(all ? 0 : o.fromPage));
      cJSON_AddItemToArray(range, cJSON_CreateNumber(all ? 0 : o.toPage));
      cJSON_AddItemToObject(out, name.c_str(), range);
    }
  }
  return result;
}
