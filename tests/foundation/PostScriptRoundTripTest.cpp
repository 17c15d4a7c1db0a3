// Texts written with "%p" are read back by a real PostScript interpreter and
// must come back byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Text.h"
#include "tests/support/CommandOutput.h"

namespace {

// Only the exit status counts, and the output is thrown away. A shell that can't find the command
// returns a nonzero status, which makes the test skip.
bool HaveGhostscript() {
  return std::system("gs --version >/dev/null 2>&1") == 0;
}

// Error output is merged in so that an interpreter error shows up in the compared text, and -q
// keeps the startup banner out of it.
std::string RunGhostscript(const std::string& path) {
  return RunCommand("gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dSAFER " + path + " 2>&1");
}

}  // namespace

TEST(FormatTextPostScript, GhostscriptReadsBackEveryName) {
  if (!HaveGhostscript()) GTEST_SKIP() << "gs not installed (scripts/setup.sh installs it)";

  // Gives 34 pieces of three characters and 66 of two, 234 in all, with 100 opening parentheses
  // against 34 closing ones.
  std::string unbalanced;
  for (int i = 0; i < 100; ++i) unbalanced += (i % 3 == 0) ? ")(\\" : "(x";
  const std::vector<std::string> names = {
      "Cyan",
      "Tab\there",
      "back\\slash\\\\",
      "trailing backslash\\",
      "open(paren",
      "close)paren",
      "((a)",
      ")(",
      "a(b)c)d(e",
      "line\nfeed\rcr\r\n",
      "ctl\x01\x08\x0c\x1b\x7f",
      "caf\xC3\xA9 %not a comment",
      "\xff\x80",
      "",
      unbalanced,
  };

  // Each name is written by FormatText as a definition, then printed back
  // with its length in front so that any byte can be compared.
  std::string program = "%!PS\n/emit { dup length =only (:) print print (\\n) print } def\n";
  std::vector<char> line(8192);
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t n = FormatText(line.data(), "/N%d %p def N%d emit\n", static_cast<int32_t>(i),
                                names[i].c_str(), static_cast<int32_t>(i));
    program.append(line.data(), n);
  }
  FormatText(line.data(), "[%p %p] { emit } forall\n", "a(b", "c)d");
  program += line.data();

  char path[] = "/tmp/formattextXXXXXX.ps";
  // The 3 is the length of the ".ps" suffix that mkstemps must keep. The descriptor is closed
  // because the file is written by name.
  const int fd = mkstemps(path, 3);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << program;
  const std::string output = RunGhostscript(path);
  std::remove(path);

  std::vector<std::string> expected = names;
  expected.push_back("a(b");
  expected.push_back("c)d");
  size_t pos = 0;
  for (const std::string& name : expected) {
    // Each entry is length, colon, bytes, newline: "Cyan" comes back as "4:Cyan\n" and moves `pos`
    // by 7. The search starts at the length, so a colon or newline within a name can't be mistaken
    // for a separator.
    const size_t colon = output.find(':', pos);
    ASSERT_NE(colon, std::string::npos) << "interpreter output:\n" << output;
    const size_t length = std::stoul(output.substr(pos, colon - pos));
    ASSERT_LE(colon + 1 + length + 1, output.size()) << output;
    EXPECT_EQ(output.substr(colon + 1, length), name);
    EXPECT_EQ(output[colon + 1 + length], '\n');
    pos = colon + 1 + length + 1;
  }
  EXPECT_EQ(pos, output.size()) << "unexpected interpreter output: " << output.substr(pos);
}
