# Run by cpack once the files to pack are in place: their modification times become the build's
# one time (SOURCE_DATE_EPOCH, from cpack-config.cmake), as makensis stores each file's time in
# the installer, which sets it on the installed copy.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: cpack did not read cpack-config.cmake")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${files}
    COMMAND_ERROR_IS_FATAL ANY)
