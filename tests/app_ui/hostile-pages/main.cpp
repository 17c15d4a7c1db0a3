// hostile-pages DIR: writes the page files whose headers lie (one of each
// format) into DIR and prints a line per file: its name, a tab and the start
// of the message its reader gives.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/HostilePages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile-pages DIR\n");
    return 2;
  }
  for (const hostile::HostilePage& page : hostile::HostilePages()) {
    const std::string path = std::string(argv[1]) + "/" + page.fileName;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(page.file.data()),
              static_cast<std::streamsize>(page.file.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
      return 1;
    }
    std::printf("%s\t%s\n", page.fileName, page.message);
  }
  return 0;
}
