#pragma once
// What the main window's Open command hands the selected files to: page
// buffers and TIFF pages go to the Viewer over the client's jobs database,
// other files to the desktop's program (`openURL`).

#include <functional>
#include <string>

#include "Client/api/JobCommands.h"

class DIZEzuAPI;

JobCommands::Opener MainWindowFileOpener(DIZEzuAPI& api,
                                         std::function<bool(const std::string& url)> openURL);
