# tav_web_page(TARGET DIR [DOWNLOAD FILE]): the program TARGET as the page in DIR; with
# DOWNLOAD the page links FILE, which whoever puts the page in place puts beside it
# (the intro's TAV.EXE).
function(tav_web_page target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DOWNLOAD" "")
  set(TAV_PAGE_DOWNLOAD "${arg_DOWNLOAD}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME tav SUFFIX .js
                        RUNTIME_OUTPUT_DIRECTORY ${dir})
  # The program runs in a worker, whose side of the page goes in front of the module's
  # script. Asyncify lets the worker's loop await the browser's frames and the program's
  # run be a fiber that stops at every refresh; its saved stack holds the loop's frames
  # from main down to the await. No file system, no exceptions, no growth: 32 MiB hold
  # the machine with the inside view's two 1280 x 720 canvases and the stacks, and 64 MiB
  # more the checkpoints of going back, which keep within 48 MiB
  # (platform/pc/stepped_run.hpp). The rest is allocated once at power-on (the view's once
  # when it opens), so the small allocator serves, 8 KB less to load.
  #
  # Asyncify takes every indirect call for one that may await, and so instruments nearly
  # every function; those named here never await (they draw, describe, format, copy a
  # checkpoint, follow the routines or are the C++ run-time's), and left as they are the
  # module is some 30 KB less.
  set(never_await "*InspectView::*" "*VgaLook::*" "*Host::present*" "*printf*" fmt_fp pop_arg
      __fwritex "__cxxabiv1::*" "*Machine::save_state*" "*Machine::restore_state*"
      "*describe_*" "*shown_areas*" "std::__2::basic_string*" "__cyg_profile_func_*")
  list(TRANSFORM never_await PREPEND "\"")
  list(TRANSFORM never_await APPEND "\"")
  list(JOIN never_await "," never_await)
  target_link_options(${target} PRIVATE
    -sASYNCIFY
    "-sASYNCIFY_REMOVE=[${never_await}]"
    -sASYNCIFY_STACK_SIZE=32768
    -sENVIRONMENT=worker
    --pre-js ${TAV_WEB_SOURCE_DIR}/page_worker.js
    -sFILESYSTEM=0
    -sINITIAL_MEMORY=96MB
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
