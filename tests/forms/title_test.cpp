#include "forms/title.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::forms {
namespace {

TEST(Title, ExecutableNameCutAtFirstDotRestLowerCase) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case kCases[] = {
      {"TOOL.V2", "Tool"},
      {"TOOL.V2.EXE", "Tool"},
      {"quorvel", "quorvel"},  // the first character is kept, not raised
      {"a.b.c", "a"},
      {"A.B.C", "A"},
      {"/opt/quorvel/bin/QUORVEL.EXE", "Quorvel"},
      {"/usr/LOCAL.BIN/tOOL", "tool"},
      {"./MiXeD", "Mixed"},
      {"xTOOL", "xtool"},
      {".hidden", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(TitleFromExecutable(c.path), c.title);
  }
}

// A first character of two, three or four UTF-8 bytes stays whole and as it
// is; the rest goes to lower case beyond ASCII too.
TEST(Title, NonAsciiFirstCharacterIsKeptWhole) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case kCases[] = {
      {"\xC3\x84PFEL.EXE", "\xC3\x84pfel"},                   // ÄPFEL.EXE: Äpfel
      {"\xC3\xA9T\xC3\x89.V2", "\xC3\xA9t\xC3\xA9"},        // éTÉ.V2: été, é not raised
      {"/opt/\xC3\x84", "\xC3\x84"},                            // the first character alone
      {"\xC3\x84\xC3\x96L", "\xC3\x84\xC3\xB6l"},              // ÄÖL: Äöl
      {"\xE2\x82\xACURO", "\xE2\x82\xACuro"},                   // €URO: three bytes
      {"\xF0\x9F\x94\xA7TOOL.EXE", "\xF0\x9F\x94\xA7tool"},   // a four-byte first character
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(TitleFromExecutable(c.path), c.title);
  }
}

}  // namespace
}  // namespace quorvel::forms
