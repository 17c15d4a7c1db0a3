#pragma once
// The roam manager that shows a job's pages, chosen from the job's status
// and the input's kind.

#include <cstdint>
#include <memory>

#include "foundation/Connection.h"

class CRoamManager;
class CWorkSpaceManager;

// Jobs active in the RIP (0) or held (3) are page buffers whatever the
// input's kind and get the RIP roam manager; jobs in the input, approved or
// rejected folders (1, 6, 7) get the roam manager of the input's kind; jobs
// of every other status (media saving, none, output and unknown ones) get
// none and cannot be shown.
std::unique_ptr<CRoamManager> NewRoamManagerForJob(int32_t jobStatus, InputKind inputKind,
                                                   CWorkSpaceManager* workSpace);
