# How the project installs its files, for every folder's install rules:
# everything goes into the component "program" (the quorvel package) unless
# told otherwise; executables through quorvel_install_program(), which puts
# their debug information into the component "debug" (quorvel-dbg).

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
# Directories 0755 whatever the umask of the one who packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(QUORVEL_GZIP gzip REQUIRED)

# quorvel_install_program(<target> [<destination>, default bin]): installs the
# executable without its debug information (component program), which goes
# to lib/debug/.build-id/<first two hex digits>/<the rest>.debug (component
# debug), where the crash reporter's symboliser (libbacktrace) and gdb look
# it up by the executable's build id; so an installed program's reports keep
# file and line. The steps are Debian's dh_strip's (QuorvelSplitDebug.cmake).
function(quorvel_install_program target)
  set(dest ${CMAKE_INSTALL_BINDIR})
  if(ARGC GREATER 1)
    set(dest ${ARGV1})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${dest} COMPONENT program)
  set(common "
    set(QUORVEL_OBJCOPY \"${CMAKE_OBJCOPY}\")
    set(QUORVEL_READELF \"${CMAKE_READELF}\")")
  install(CODE "${common}
    set(QUORVEL_SPLIT_MODE strip)
    set(QUORVEL_SPLIT_STRIP \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dest}/$<TARGET_FILE_NAME:${target}>\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QuorvelSplitDebug.cmake\")"
    COMPONENT program)
  install(CODE "${common}
    set(QUORVEL_SPLIT_MODE debug)
    set(QUORVEL_SPLIT_FROM \"$<TARGET_FILE:${target}>\")
    set(QUORVEL_SPLIT_DEBUG_ROOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/debug\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QuorvelSplitDebug.cmake\")"
    COMPONENT debug)
endfunction()

# quorvel_install_manpage(<file> <section>): <file> gzip-compressed (no name
# or time stamp in the header) into man/man<section>.
function(quorvel_install_manpage file section)
  get_filename_component(name ${file} NAME)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${QUORVEL_GZIP} -9nc ${file} > ${gz}
    DEPENDS ${file}
    COMMENT "Manual page ${name}.gz")
  add_custom_target(quorvel_man_${name} ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT program)
endfunction()
