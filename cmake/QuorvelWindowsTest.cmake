# quorvel_windows_test(<target>): what the Win32 windows' test programs
# (the form layer's port, the report dialog, the program's windows) share:
# wide-character Win32 calls, the tests' own headers (tests/support), the
# warnings, and a ctest entry per test, run under Wine by scripts/test-wine.sh.
function(quorvel_windows_test target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
  quorvel_warnings(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
