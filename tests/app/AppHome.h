#pragma once
// The application folder of a core test: a fresh temporary folder per test
// process (VIEWER_HOME, set before anything asks for the folder), emptied by
// each test that needs a clean start and removed when the process ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

std::filesystem::path AppHome();
// Removes everything inside the application folder.
void EmptyAppHome();
// Empties the application folder and writes the sample pages into it as the
// build's script makes them; false when the script fails.
bool WriteSamples();
// The settings files (".data") below the application folder, relative.
std::vector<std::string> SettingsFiles();

}  // namespace apptest
