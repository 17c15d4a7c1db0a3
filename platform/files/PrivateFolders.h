#pragma once
// Folders of the user's own in the temporary folder: made by mkdtemp (0700)
// and found again later by their name prefix, but only when they are still
// the user's, closed to others and not links. Settings folders and files
// that only the user may read or replace, whatever the creation mask.

#include <string>

namespace platform {

// $TMPDIR when it is absolute, else "/tmp"; no trailing "/".
std::string TemporaryFolder();
// A new folder "<parent>/<prefix>XXXXXX" (the X's made unique); empty on
// failure.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);
// Whether the path is a folder (not a link) of this user with mode 0700.
bool IsPrivateFolder(const std::string& path);
// The most recently modified private folder of `parent` whose name is the
// prefix and six more characters; empty when there is none.
std::string NewestPrivateFolder(const std::string& parent, const std::string& prefix);

// Makes `path` a folder for the user alone: made 0700 with any missing
// parents (those made are 0700 too), or, when it is there, a folder of the
// user's (not a link) that is closed to others (set 0700). False, with an
// errno value in `err`, when it cannot be made or closed or is not such a
// folder (EPERM: another user's; ENOTDIR: something else).
bool MakeUserOnlyFolder(const std::string& path, int& err);
// An existing file of the user's is closed to others (0600). False when it
// is missing (ENOENT), not a regular file or a link (EINVAL), another user's
// (EPERM) or cannot be changed.
bool CloseUserFile(const std::string& path, int& err);

}  // namespace platform
