# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE): the
# time of every file in the packages is SOURCE_DATE_EPOCH, as
# source-date-epoch.sh gives it (the last commit's time unless set), so a
# package does not depend on when it was built.
execute_process(COMMAND "${CPACK_QUORVEL_SOURCE_DIR}/packaging/source-date-epoch.sh"
  OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
