# The corresponding source of what ships, put beside the installer and the zip: Tresomat's own
# source of the commit built, and Debian's source package of the Qt that is linked in, as the
# build script fetched it. The notice in the program's folder names both, with the commit, and
# says how to relink Tresomat with another Qt.
set(packages ${PROJECT_BINARY_DIR}/packages)
set(source_archive ${PROJECT_NAME}-${PROJECT_VERSION}-source.tar.gz)

# Tresomat's source: the commit's files (TRESOMAT_GIT_COMMIT, from the top-level CMakeLists.txt);
# outside a git checkout, the tree's files, owned by root as git's archive is.
if(TRESOMAT_GIT_COMMIT)
    execute_process(COMMAND ${TRESOMAT_GIT} status --porcelain --untracked-files=no
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
    set(TRESOMAT_SOURCE_COMMIT "commit ${TRESOMAT_GIT_COMMIT}")
    if(changes)
        string(APPEND TRESOMAT_SOURCE_COMMIT
            " (this build had changes to it that were not committed: they are not in the archive)")
    endif()
    set(make_source_archive ${TRESOMAT_GIT} archive --format=tar.gz
        --prefix=${PROJECT_NAME}-${PROJECT_VERSION}/ -o ${packages}/${source_archive}
        ${TRESOMAT_GIT_COMMIT})
else()
    set(TRESOMAT_SOURCE_COMMIT "no commit: it was built outside a git checkout")
    file(GLOB_RECURSE tree_files RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
    list(FILTER tree_files EXCLUDE REGEX "^(build[^/]*|out)/")
    list(SORT tree_files)
    set(make_source_archive tar --create --file=${packages}/${source_archive}
        --use-compress-program=gzip\ -n --owner=0 --group=0 --numeric-owner
        --mtime=@${TRESOMAT_SOURCE_DATE_EPOCH} -- ${tree_files})
endif()

# Qt's source: the files of Debian's qt6-base source package, with their checksums.
file(GLOB qt_source_files ${QT6_INSTALL_PREFIX}/source/qt6-base_*)
set(TRESOMAT_QT_SOURCE_FILES "")
foreach(file IN LISTS qt_source_files)
    file(SHA256 ${file} sum)
    get_filename_component(name ${file} NAME)
    string(APPEND TRESOMAT_QT_SOURCE_FILES "    ${sum}  ${name}\n")
endforeach()
if(NOT qt_source_files)
    message(WARNING "${QT6_INSTALL_PREFIX} has no source/ folder with the Debian source package "
        "it was built from: the packages go without Qt's source, as the LGPL does not allow for "
        "a program that is passed on.")
    set(TRESOMAT_QT_SOURCE_FILES "    (not given by whoever built this Tresomat.exe)\n")
endif()
set(TRESOMAT_QT_SOURCE_VERSION "${Qt6_VERSION}")
foreach(file IN LISTS qt_source_files)
    if(file MATCHES "/qt6-base_([^/]*)\\.dsc$")
        set(TRESOMAT_QT_SOURCE_VERSION "${CMAKE_MATCH_1}")
    endif()
endforeach()
set(TRESOMAT_SOURCE_ARCHIVE ${source_archive})
configure_file(${CMAKE_CURRENT_LIST_DIR}/qt-notice.txt.in
    ${CMAKE_CURRENT_BINARY_DIR}/qt-notice.txt @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt-notice.txt DESTINATION licenses/Qt
    RENAME README.txt)

add_custom_target(corresponding_source
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packages}
    COMMAND ${make_source_archive}
    COMMAND ${CMAKE_COMMAND} -E copy ${qt_source_files} ${packages}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Writing the corresponding source into ${packages}"
    VERBATIM)
