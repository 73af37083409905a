# Run by cpack once it has made a package, before it copies it out: a zip's files dated at the
# build's one time and belonging to root, whoever built it, by Debian's strip-nondeterminism.
# SOURCE_DATE_EPOCH and TRESOMAT_STRIP_NONDETERMINISM come from cpack-config.cmake.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        execute_process(
            COMMAND ${TRESOMAT_STRIP_NONDETERMINISM} --type zip --timestamp $ENV{SOURCE_DATE_EPOCH}
                    ${package}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
