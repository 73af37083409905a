# Run by cpack once it has made a package, before it copies it out: a zip's files become root's
# (zip_owners.py), whoever built it. TRESOMAT_PYTHON comes from cpack-config.cmake.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        execute_process(
            COMMAND ${TRESOMAT_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/zip_owners.py ${package}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
