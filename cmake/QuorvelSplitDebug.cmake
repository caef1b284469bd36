# Run at install time by quorvel_install_program() (QuorvelInstall.cmake),
# in one of two ways, the way Debian's dh_strip splits an executable (all
# install code shares one scope, so each call names its way in
# QUORVEL_SPLIT_MODE):
#   debug, QUORVEL_SPLIT_FROM + QUORVEL_SPLIT_DEBUG_ROOT: writes the debug
#     information of the built executable to
#     <root>/.build-id/xx/yyyy.debug (xx the build id's first byte in hex,
#     yyyy the rest);
#   strip, QUORVEL_SPLIT_STRIP: strips the installed executable; its build id note
#     stays, so the debug file is found by it.
# Both need QUORVEL_OBJCOPY; the first QUORVEL_READELF.
if(QUORVEL_SPLIT_MODE STREQUAL "strip")
  execute_process(COMMAND ${QUORVEL_OBJCOPY} --strip-unneeded --remove-section=.comment
    --remove-section=.note ${QUORVEL_SPLIT_STRIP} COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()
if(NOT QUORVEL_SPLIT_MODE STREQUAL "debug")
  message(FATAL_ERROR "QUORVEL_SPLIT_MODE is strip or debug, not '${QUORVEL_SPLIT_MODE}'")
endif()
execute_process(COMMAND ${QUORVEL_READELF} -n ${QUORVEL_SPLIT_FROM}
  OUTPUT_VARIABLE _notes RESULT_VARIABLE _rc)
string(REGEX MATCH "Build ID: ([0-9a-f]+)" _found "${_notes}")
if(NOT _rc EQUAL 0 OR NOT _found)
  message(FATAL_ERROR "${QUORVEL_SPLIT_FROM} has no build id (link with --build-id)")
endif()
set(_id ${CMAKE_MATCH_1})
string(SUBSTRING ${_id} 0 2 _head)
string(SUBSTRING ${_id} 2 -1 _tail)
set(_dir ${QUORVEL_SPLIT_DEBUG_ROOT}/.build-id/${_head})
set(_debug ${_dir}/${_tail}.debug)
file(MAKE_DIRECTORY ${_dir})
message(STATUS "Installing: ${_debug}")
execute_process(COMMAND ${QUORVEL_OBJCOPY} --only-keep-debug --compress-debug-sections
  ${QUORVEL_SPLIT_FROM} ${_debug} COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${_debug} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
