// screen-files: writes the screen threshold files the Viewer ships for its
// dot-gain plot, "AM.scn" (a clustered dot) and "FM.scn" (a dispersed
// order), both 16 x 16 cells, into a folder.
//
//   screen-files <folder>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/common/ToolFiles.h"
#include "tools/screen-files/ScreenOrders.h"

namespace {

constexpr int32_t kCellSize = 16;
constexpr char kUsage[] = "usage: screen-files <folder>\n";

}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "screen-files: %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  const struct {
    const char* name;
    screenfiles::CellOrder order;
  } files[] = {{"AM.scn", screenfiles::ClusteredDotOrder(kCellSize)},
               {"FM.scn", screenfiles::DispersedDotOrder(kCellSize)}};
  for (const auto& file : files) {
    std::string message;
    if (!tools::WriteOutputFile((folder / file.name).string(),
                                screenfiles::ScreenFileBytes(file.order), message)) {
      std::fprintf(stderr, "screen-files: %s\n", message.c_str());
      return 1;
    }
  }
  return 0;
}
