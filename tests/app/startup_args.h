#pragma once
// The test program's command line, for the application object each start-up
// test creates.

namespace quorvel::app::test {
extern int argc;
extern char** argv;
}  // namespace quorvel::app::test
