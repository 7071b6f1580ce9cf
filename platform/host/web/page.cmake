# tav_web_page(TARGET DIR [DOWNLOAD FILE]): the program TARGET as the page in DIR; with
# DOWNLOAD the page links FILE, which whoever puts the page in place puts beside it
# (the intro's TAV.EXE).
function(tav_web_page target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DOWNLOAD" "")
  set(TAV_PAGE_DOWNLOAD "${arg_DOWNLOAD}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME tav SUFFIX .js
                        RUNTIME_OUTPUT_DIRECTORY ${dir})
  # The program runs in a worker, whose side of the page goes in front of the module's
  # script. Asyncify lets the program's loop await the browser's frames; its saved stack
  # holds the frames from the program's entry down to the refresh sink. No file system, no
  # exceptions, no growth: the machine's memory is fixed, and 32 MiB holds it with the
  # inside view's two 1280 x 720 canvases and the stack. It is allocated once at
  # power-on (the view's once when it opens), so the small allocator serves, 8 KB less
  # to load.
  target_link_options(${target} PRIVATE
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=32768
    -sENVIRONMENT=worker
    --pre-js ${TAV_WEB_SOURCE_DIR}/page_worker.js
    -sFILESYSTEM=0
    -sINITIAL_MEMORY=32MB
    -sALLOW_MEMORY_GROWTH=0
    -sDISABLE_EXCEPTION_CATCHING=1
    -sSUPPORT_ERRNO=0
    -sINCOMING_MODULE_JS_API=[]
    -sMALLOC=emmalloc
  )
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TAV_WEB_SOURCE_DIR}/page_worker.js)
  # Emscripten's optimising JS steps find their modules through NODE_PATH, where Debian
  # puts them.
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
               ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

  configure_file(${TAV_WEB_SOURCE_DIR}/index.html ${dir}/index.html @ONLY)
  set(one_file ${dir}/tav.html)
  add_custom_command(
    OUTPUT ${one_file}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${dir}/index.html
            -DLOADER=${TAV_WEB_SOURCE_DIR}/one_file_loader.js
            -DSCRIPT=$<TARGET_FILE:${target}> -DMODULE=$<TARGET_FILE_DIR:${target}>/tav.wasm
            -DOUTPUT=${one_file} -P ${TAV_WEB_SOURCE_DIR}/one_file_page.cmake
    DEPENDS ${TAV_WEB_SOURCE_DIR}/index.html ${TAV_WEB_SOURCE_DIR}/one_file_loader.js
            ${TAV_WEB_SOURCE_DIR}/one_file_page.cmake ${target}
    COMMENT "Putting the page, its script and its module into ${one_file}"
    VERBATIM)
  add_custom_target(${target}_one_file ALL DEPENDS ${one_file})
endfunction()
