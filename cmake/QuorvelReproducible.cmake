# The same sources give the same files, byte for byte, wherever and however
# often they are built: quorvel.exe and its zip, the Debian packages.
# scripts/test-reproducible.sh builds twice in two folders and compares.
#
# What would differ otherwise, and what this does about it:
#   - the absolute paths of the source and build folders in the debug
#     information and in __FILE__: -ffile-prefix-map maps both to
#     /usr/src/quorvel (the build folder to /usr/src/quorvel/build), so a
#     crash report names e.g. /usr/src/quorvel/src/ui/main.cpp:123;
#   - the link time in the PE header of a Windows executable:
#     --no-insert-timestamp writes none;
#   - the files' modification times rcc puts into a Qt resource: the
#     resource format of version 1 holds none;
#   - the times of the files in the Debian packages: CPack sets them to
#     SOURCE_DATE_EPOCH, which packaging/cpack-epoch.cmake takes from the
#     last commit when cpack runs.
# The zip's entry times are scripts/build-windows.sh's.
#   QUORVEL_REPRODUCIBLE (ON)
option(QUORVEL_REPRODUCIBLE "Build the same bytes wherever the folders are" ON)

if(QUORVEL_REPRODUCIBLE AND NOT MSVC)
  set(QUORVEL_SOURCE_PREFIX /usr/src/quorvel)
  # GCC uses the last of the maps that matches a path, so the build folder's
  # map (it may lie inside the source folder) comes second.
  add_compile_options(
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=${QUORVEL_SOURCE_PREFIX}
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=${QUORVEL_SOURCE_PREFIX}/build)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
  set(CMAKE_AUTORCC_OPTIONS --format-version 1)
endif()
