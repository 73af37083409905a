# Writes the web page's folder (FOLDER) from the build's files in STAGE: every file the page
# loads but the page itself is named by its content (Tresomat.js as Tresomat.<hash>.js), so that
# a name always means one build's file, and a browser may keep it for good; the manifest, the page
# and the service worker are then written from their templates beside this script with those
# names. STAGE holds settings.cmake (the values the templates take, and the files to name) and the
# files to name.
if(NOT STAGE OR NOT FOLDER)
    message(FATAL_ERROR "usage: cmake -DSTAGE=<staged files> -DFOLDER=<folder> -P webfolder.cmake")
endif()
include(${STAGE}/settings.cmake)

file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
set(hashes "")

# Copies a file into the folder under its content's name and records that name in FILE_<name>,
# which the templates ask for, and its SHA-256 for the service worker, which checks each file.
function(add_named path)
    get_filename_component(name ${path} NAME)
    file(SHA256 ${path} hash)
    string(SUBSTRING ${hash} 0 16 short)
    string(REGEX REPLACE "^([^.]+)\\.(.+)$" "\\1.${short}.\\2" named ${name})
    configure_file(${path} ${FOLDER}/${named} COPYONLY)
    set(FILE_${name} ${named} PARENT_SCOPE)
    set(SHA256_${name} ${hash} PARENT_SCOPE)
    set(hashes "${hashes}    \"${named}\": \"${hash}\",\n" PARENT_SCOPE)
endfunction()

foreach(name ${NAMED_FILES})
    add_named(${STAGE}/${name})
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/manifest.webmanifest.in ${STAGE}/manifest.webmanifest
    @ONLY)
add_named(${STAGE}/manifest.webmanifest)

# The page's start (start.js, written from its template with the files it loads) checks each of
# them as it arrives: the program's WebAssembly against its SHA-256 and its size, in bytes as
# the stream gives them, whatever encoding a server sends (so that the page can tell how much has
# arrived), and the scripts by their integrity, which a browser takes as the base64 of the hash.
function(integrity name)
    set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    set(hex ${SHA256_${name}})
    string(LENGTH ${hex} length)
    set(text "")
    set(at 0)
    while(at LESS length) # three bytes at a time, as four digits of base64
        string(SUBSTRING ${hex} ${at} 6 group)
        string(LENGTH ${group} size)
        math(EXPR padded "6 - ${size}")
        string(REPEAT 0 ${padded} padding)
        math(EXPR value "0x${group}${padding}")
        math(EXPR given "${size} / 2 + 1")
        foreach(digit RANGE 3)
            if(digit LESS given)
                math(EXPR index "(${value} >> (18 - 6 * ${digit})) & 63")
                string(SUBSTRING ${digits} ${index} 1 character)
                string(APPEND text ${character})
            else()
                string(APPEND text "=")
            endif()
        endforeach()
        math(EXPR at "${at} + 6")
    endwhile()
    set(INTEGRITY_${name} "sha256-${text}" PARENT_SCOPE)
endfunction()

integrity(Tresomat.js)
integrity(qtloader.js)
file(SIZE ${STAGE}/Tresomat.wasm SIZE_Tresomat.wasm)
configure_file(${CMAKE_CURRENT_LIST_DIR}/start.js.in ${STAGE}/start.js @ONLY)
add_named(${STAGE}/start.js)
integrity(start.js)

# The page keeps its name, as its address does; the service worker checks it too.
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html.in ${FOLDER}/index.html @ONLY)
file(SHA256 ${FOLDER}/index.html hash)
set(hashes "    \"./\": \"${hash}\",\n${hashes}")

# The build's name, for its cache: a hash of all its files, the same for the same files.
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 TRESOMAT_WEB_BUILD)
string(STRIP "${hashes}" TRESOMAT_WEB_FILES)
set(TRESOMAT_WEB_FILES "    ${TRESOMAT_WEB_FILES}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/sw.js.in ${FOLDER}/sw.js @ONLY)

# Last, as each file is now what the folder serves: the compressed copies beside them.
include(${CMAKE_CURRENT_LIST_DIR}/compress.cmake)
