# The distribution's hardening flags (dpkg-buildflags: stack protector,
# _FORTIFY_SOURCE, format checks, RELRO) for every target of a native build on
# Debian, so the packaged program is built the way Debian builds its own.
# Left out: the optimisation and debug options (the build type decides them)
# and dpkg's file prefix maps (QuorvelReproducible.cmake sets the project's
# own). Not applied to sanitizer or cross builds.
#   QUORVEL_HARDENING (ON where dpkg-buildflags is found)
find_program(QUORVEL_DPKG_BUILDFLAGS dpkg-buildflags)
set(_hardening_default OFF)
if(QUORVEL_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING AND NOT QUORVEL_SANITIZE)
  set(_hardening_default ON)
endif()
option(QUORVEL_HARDENING "Build with dpkg-buildflags' hardening flags" ${_hardening_default})

function(_quorvel_buildflags kind out)
  execute_process(COMMAND ${QUORVEL_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g[0-9]*|f(file|debug|macro)-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(QUORVEL_HARDENING)
  _quorvel_buildflags(CPPFLAGS _cpp)
  _quorvel_buildflags(CXXFLAGS _cxx)
  _quorvel_buildflags(LDFLAGS _ld)
  add_compile_options(${_cpp} ${_cxx})
  add_link_options(${_ld})
  message(STATUS "Hardening flags: ${_cpp} ${_cxx} / ${_ld}")
endif()
