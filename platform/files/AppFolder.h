#pragma once
// Where the programs keep their own folders.
//
// The application folder holds what the program writes ("Data:",
// "WorkSpace:"): by default $XDG_DATA_HOME/viewer (~/.local/share/viewer).
// Read-only resources (language files, "Samples:", defaults) are found beside
// the executable: <prefix>/share/viewer in an install tree, else the
// executable's own folder (a build tree). Setting VIEWER_HOME moves the whole
// application folder, resources included; tests point it at a temporary
// folder. Nothing is ever written beside the executable.

#include <string>

namespace platform {

// Absolute POSIX directory, without a trailing "/". The writable folder is
// created (with its parents) when missing.
std::string ApplicationDirectory();
// The same folder's path, without making it.
std::string ApplicationDirectoryPath();
// The Viewer's resources (VIEWER_HOME, share/viewer); the Client's own code
// asks for them too where it hands the Viewer's paths on.
std::string ResourceDirectory();
// A program's read-only resources: $<homeVariable> when set, else
// <prefix>/share/<program> in an install tree, else the executable's folder.
std::string ProgramResourceDirectory(const std::string& program, const char* homeVariable);
// The Client's resources: CLIENT_HOME, share/orrindel-client, the executable's folder.
std::string ClientResourceDirectory();
// The folder that holds the running executable.
std::string ExecutableDirectory();

// The user's folders by the XDG rules: $HOME (else the password database's
// home, else "/"), $XDG_DATA_HOME (else <home>/.local/share) and
// $XDG_CONFIG_HOME (else <home>/.config). Values from the environment count
// only when they are absolute. Not created.
std::string HomeDirectory();
std::string UserDataDirectory();
std::string UserConfigDirectory();

}  // namespace platform
