#pragma once
// Fixtures the input tests share: page files that Ghostscript separates,
// and another process that holds a file open exclusively.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/FileStream.h"
#include "tests/foundation/HeldElsewhere.h"

// Two 72 x 72 pages of CMYK, separated by Ghostscript's tiffsep1 into
// "Brochure_p1(Cyan).tif" ... "Brochure_p2(Yellow).tif" in `posixDir`.
inline bool WriteBrochureSeparations(const std::string& posixDir) {
  const std::string ps = posixDir + "/../brochure.ps";
  std::ofstream(ps) << "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
                       "0 0 1 0 setcmykcolor 10 10 20 20 rectfill showpage\n"
                       "1 0 0 0 setcmykcolor 30 30 20 20 rectfill showpage\n";
  const std::string command = "cd '" + posixDir +
                              "' && gs -q -dBATCH -dNOPAUSE -sDEVICE=tiffsep1 -r72 "
                              "-sOutputFile='Brochure_p%d.tif' '" +
                              ps + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}
