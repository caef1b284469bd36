#include "forms/tapplication.h"
#include "support/qtwidgets.h"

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
    EXPECT_EQ(TApplication::TitleFromExecutable(c.path), c.title);
  }
}

}  // namespace
}  // namespace quorvel::forms
