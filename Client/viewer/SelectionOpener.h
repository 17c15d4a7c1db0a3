#pragma once
// What the job commands' opening hands the outline's copied selection to:
// TIFF pages (4) and page buffers (16) go to the Viewer through a
// QVLJobFileViewer on the jobs database; any other type opens the first
// selected file with the desktop's program (`openFile`).

#include <cstdint>
#include <functional>
#include <string>

#include "Client/api/JobCommands.h"

class CJobsDB;

JobCommands::Opener ViewerSelectionOpener(CJobsDB* jobsDB, int32_t productType,
                                          std::function<bool(const std::string& url)> openFile);
