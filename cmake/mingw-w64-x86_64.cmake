# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DQUORVEL_GUI=OFF -DQUORVEL_BENCH=OFF
#
# Builds the layers without Qt (sys, link) and their tests as .exe files that
# run under Wine without any DLL beside them: libstdc++, libgcc and
# winpthread are linked statically. The "posix" flavour of the compiler is
# used because only it has std::thread and std::mutex.
#
# GoogleTest for MinGW is not packaged, so the tests build it from Debian's
# source package (/usr/src/googletest) as part of this build; see the second
# half of this file, which runs once the project's compiler is known.
#
# Nothing here ever runs a test program: discovery happens when the tests
# run, and the emulator is scripts/test-wine.sh, which refuses to start Wine
# outside the private mount namespace it builds (Wine would otherwise scan
# /dev/ttyS*, the machine's console among them).

if(NOT QUORVEL_MINGW_GTEST_STEP)
  set(CMAKE_SYSTEM_NAME Windows)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)

  set(_quorvel_mingw x86_64-w64-mingw32)
  find_program(CMAKE_C_COMPILER NAMES ${_quorvel_mingw}-gcc-posix REQUIRED)
  find_program(CMAKE_CXX_COMPILER NAMES ${_quorvel_mingw}-g++-posix REQUIRED)
  find_program(CMAKE_RC_COMPILER NAMES ${_quorvel_mingw}-windres)

  set(CMAKE_FIND_ROOT_PATH /usr/${_quorvel_mingw})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

  # Windows 7 API level (CancelIoEx and friends), no min/max macros.
  set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN")
  set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
  # Self-contained executables: no libstdc++-6.dll, libgcc_s_seh-1.dll or
  # libwinpthread-1.dll to carry around.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

  # Test discovery at test time, never at build time, and only through the
  # namespace runner.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  get_filename_component(_quorvel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_quorvel_root}/scripts/test-wine.sh;--exec")

  # The second half, included at the end of project(Quorvel) once the compiler
  # has been found.
  set(QUORVEL_MINGW_GTEST_STEP TRUE)
  set(CMAKE_PROJECT_Quorvel_INCLUDE "${CMAKE_CURRENT_LIST_FILE}")
  return()
endif()

# ---- Second half: GoogleTest built from source with the cross compiler ----
# The project asks for find_package(GTest); the config written below answers
# it with the targets GTest::gtest and GTest::gtest_main built right here.
if(NOT CMAKE_CXX_COMPILER_LOADED OR TARGET GTest::gtest)
  return()
endif()
set(_quorvel_gtest_src /usr/src/googletest)
if(NOT EXISTS "${_quorvel_gtest_src}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found at ${_quorvel_gtest_src}: "
                      "install Debian's package googletest (scripts/install-deps.sh --test)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${_quorvel_gtest_src} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
set(_quorvel_gtest_config ${CMAKE_BINARY_DIR}/_googletest/config)
file(WRITE ${_quorvel_gtest_config}/GTestConfig.cmake
     "# GTest::gtest and GTest::gtest_main are built in this tree.\n")
set(GTest_DIR ${_quorvel_gtest_config} CACHE PATH "GoogleTest built from source" FORCE)
