#pragma once
// Folders of the user's own in the temporary folder: made by mkdtemp (0700)
// and found again later by their name prefix, but only when they are still
// the user's, closed to others and not links.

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

}  // namespace platform
