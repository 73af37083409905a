# Writes the service worker (OUTPUT) from its template (TEMPLATE): the files of the page (FILES,
# in FOLDER) that it keeps, and the name of its cache, which a hash of those files makes new for
# every build that changes one of them.
set(hashes "")
set(list "")
foreach(file ${FILES})
    file(SHA256 ${FOLDER}/${file} hash)
    string(APPEND hashes "${hash}\n")
    if(file STREQUAL "index.html")
        set(file "./") # the page is asked for by its folder
    endif()
    string(APPEND list "    \"${file}\",\n")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING "${build}" 0 16 TRESOMAT_WEB_BUILD)
string(STRIP "${list}" TRESOMAT_WEB_FILES)
set(TRESOMAT_WEB_FILES "    ${TRESOMAT_WEB_FILES}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
