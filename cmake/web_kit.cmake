# The library built for the browser, for projects of one's own: the graphics layer, the
# BIOS helpers, the emulated PC and the page's host as static WebAssembly libraries,
# the page's files and tav_web_page, described by TAVWebConfig.cmake. With them, and
# emscripten on the machine, the installed tav_add_program makes the program's page
# beside the native program, in a build like this one nested in the project's.
# Installed by the native build's installation (cmake/CMakeLists.txt) into the folder
# that build names, TAV_WEB_INSTALL_DIR, beside its own package, which finds it there.
if(NOT TAV_WEB_INSTALL_DIR)
  set(TAV_WEB_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tav/web)
endif()
set_target_properties(tav_platform_pc PROPERTIES EXPORT_NAME pc)
set_target_properties(tav_web_host PROPERTIES EXPORT_NAME web)
# The libraries use WebAssembly's 128-bit vectors and bulk memory moves, as this build
# does everywhere; so must the module a program of one's own links them into.
target_link_options(tav_web_host INTERFACE "$<INSTALL_INTERFACE:-msimd128;-mbulk-memory>")
tav_install_libraries(EXPORT TAVWebTargets DESTINATION ${TAV_WEB_INSTALL_DIR}
                      TARGETS tav_seam tav_graphics tav_bios tav_platform_pc tav_web_host)
# The page's entry, which the program's main() calls; the other headers are the native
# build's.
install(FILES ${TAV_WEB_SOURCE_DIR}/page.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tav/platform/host/web COMPONENT Development)
install(EXPORT TAVWebTargets NAMESPACE TAV:: DESTINATION ${TAV_WEB_INSTALL_DIR}
        COMPONENT Development)
install(FILES TAVWebConfig.cmake
              ${TAV_WEB_SOURCE_DIR}/page.cmake ${TAV_WEB_SOURCE_DIR}/index.html
              ${TAV_WEB_SOURCE_DIR}/page_worker.js ${TAV_WEB_SOURCE_DIR}/one_file_loader.js
              ${TAV_WEB_SOURCE_DIR}/one_file_page.cmake ${TAV_STATICS_TABLE_SCRIPT}
        DESTINATION ${TAV_WEB_INSTALL_DIR} COMPONENT Development)
