// screen-files: writes the screen threshold files the Viewer ships for its
// dot-gain plot, "AM.scn" (a clustered dot) and "FM.scn" (a dispersed
// order), both 16 x 16 cells, into a folder.
//
//   screen-files <folder>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/screen-files/ScreenOrders.h"

namespace {

constexpr int32_t kCellSize = 16;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen-files <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "screen-files: cannot make %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  const struct {
    const char* name;
    screenfiles::CellOrder order;
  } files[] = {{"AM.scn", screenfiles::ClusteredDotOrder(kCellSize)},
               {"FM.scn", screenfiles::DispersedDotOrder(kCellSize)}};
  for (const auto& file : files) {
    const std::string path = (folder / file.name).string();
    if (!screenfiles::WriteScreenFile(path, file.order)) {
      std::fprintf(stderr, "screen-files: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
