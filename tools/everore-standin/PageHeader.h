#pragma once
// The header of a page buffer copied into a job's folder: a RIP writes the
// job's own name and number into every page it makes, so a copy of the
// stand-in's page template takes those of the job it is placed for.

#include <cstdint>
#include <string>

namespace standin {

// Rewrites "/JobName", "/JobNameUTF8" and "/JobNumber" of the PGB file held
// in `file` (adding a key the header lacks after "<<") and moves the band
// table's offsets by what the header grew or shrank. False, the file left
// as it was, when it is no page buffer this can read (no end of header, a
// band table past the end).
bool StampJobInPageBuffer(std::string& file, const std::string& jobName, int32_t jobNumber);

}  // namespace standin
