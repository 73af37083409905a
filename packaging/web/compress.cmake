# The compressed copies of the page's files, beside each file under its name with .br (brotli at
# its best, quality 11) and .gz (gzip -9): a web server sends the copy that the browser accepts
# (nginx's brotli_static and gzip_static, serve.py), a quarter of the bytes for the WebAssembly,
# and the browser hands the page and its service worker the file as it is. Only text and
# WebAssembly are worth it; the icons are PNGs, compressed already. Neither copy holds a name or
# a time, so two builds of the same files give the same copies. Run by webfolder.cmake once the
# folder (FOLDER) is written.
find_program(TRESOMAT_BROTLI brotli REQUIRED)
find_program(TRESOMAT_GZIP gzip REQUIRED)
file(GLOB files LIST_DIRECTORIES false ${FOLDER}/*.wasm ${FOLDER}/*.js ${FOLDER}/*.html
     ${FOLDER}/*.webmanifest)
foreach(file ${files})
    execute_process(COMMAND ${TRESOMAT_BROTLI} --quality=11 --force --keep ${file}
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${TRESOMAT_GZIP} -9 --no-name --force --keep ${file}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
