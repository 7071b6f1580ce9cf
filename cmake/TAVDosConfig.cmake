# The library built for DOS, as TAV::graphics, TAV::bios, TAV::seam, TAV::dos and
# TAV::dos_startup, and tav_dos_program() to link NAME.EXE of them. Read by the build of
# a program's .EXE that tav_add_program nests in a project's native build, configured
# with the tool-chain file beside this one.
include(${CMAKE_CURRENT_LIST_DIR}/TAVDosTargets.cmake)
if(NOT TARGET TAV::dos_startup)
  add_library(TAV::dos_startup OBJECT IMPORTED)
  set_target_properties(TAV::dos_startup PROPERTIES
    IMPORTED_OBJECTS ${CMAKE_CURRENT_LIST_DIR}/start.o)
endif()
set(TAV_DOS_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/program.cmake)
