# The library built for the browser, as TAV::graphics, TAV::bios, TAV::seam, TAV::pc and
# TAV::web, and tav_web_page() to make a program's page of them. Read by the build of a
# program's page that tav_add_program nests in a project's native build, configured
# with emscripten's tool-chain file.
include(${CMAKE_CURRENT_LIST_DIR}/TAVWebTargets.cmake)
set(TAV_WEB_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
# What lists a program's statics for its page's going back (tav_keep_program_state).
set(TAV_STATICS_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/program_statics_table.cjs)
include(${CMAKE_CURRENT_LIST_DIR}/page.cmake)
