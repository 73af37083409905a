# Run by cpack once the files to pack are in place: their list for the NSIS script
# (FOR_EACH_FILE in NSIS.template.in), each by its path in the program's folder.
file(GLOB_RECURSE files RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
set(CPACK_NSIS_TRESOMAT_FILES "")
foreach(file IN LISTS files)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND CPACK_NSIS_TRESOMAT_FILES "    !insertmacro \${MACRO} \"${file}\"\n")
endforeach()
