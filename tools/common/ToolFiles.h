#pragma once
// Shared by the commands in tools/: "-h" / "--help" answered the same way
// everywhere, and output files that are either written whole or left as
// they were.

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

// True when any argument is "-h" or "--help". The caller then prints its
// usage on standard output and exits 0 before touching anything.
bool AskedForHelp(int argc, char** argv);

// True when `path` names an existing item that is neither a regular file
// nor a folder (a device such as /dev/full, a pipe): output to it is written
// in place, since renaming a file over it would replace the device itself.
bool WritesInPlace(const std::string& path);

// Writes `bytes` to `path`. A regular file (new or existing) is written
// under a temporary name beside it, flushed and renamed over `path` only
// once every write succeeded: on any failure `path` is as it was and the
// temporary file is gone. An existing item that is not a regular file (a
// device such as /dev/stdout or /dev/full, a pipe) is written in place,
// every write checked. On failure `message` is "path: reason".
bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& message);

// Creates the hidden temporary file beside `path` that an output is written
// to before it is renamed over `path`; the descriptor, or -1 with `err`.
// Temporary files of the same output older than this process (left by a
// run that was killed) are removed first.
int CreateOutputTemporary(const std::string& path, std::string& temp, int& err);

// The largest page, in pixels per separation, that the commands writing
// pages make unless asked to go beyond it.
constexpr int64_t kMaxPagePixels = int64_t{1} << 31;
// Empty when width x height is within kMaxPagePixels, else the message
// naming the size.
std::string PageTooLarge(int64_t width, int64_t height);

}  // namespace tools
