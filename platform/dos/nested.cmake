# TAV.EXE in a native build tree: the dos preset, configured in dos/ of this tree with
# this tree's asset converter (and the DOS tests' programs where this tree has tests),
# built by the target tav_dos. Sets TAV_DOS_BUILD to that folder, or leaves it empty,
# with a note, where this machine cannot build for DOS.
include(GNUInstallDirs)
set(TAV_DOS_BUILD "")
# Where an installation puts the library built for DOS (cmake/dos_kit.cmake).
set(TAV_DOS_KIT_DIR ${CMAKE_INSTALL_LIBDIR}/tav/dos)
find_program(TAV_NASM nasm)
tav_dos_compiler_works(m16_works)
if(NOT TAV_NASM OR NOT m16_works)
  # A tree that only runs the intro (./dev run) has no need of them: no noise there.
  if(TAV_BUILD_TESTS)
    set(level WARNING)
  else()
    set(level STATUS)
  endif()
  message(${level} "nasm or g++-multilib missing: TAV.EXE is not built (scripts/packages-dos)")
  return()
endif()

set(TAV_DOS_BUILD ${PROJECT_BINARY_DIR}/dos)
if(TAV_BUILD_TESTS)
  set(dos_tests ON)
else()
  set(dos_tests OFF)
endif()
add_custom_target(tav_dos ALL
  COMMAND ${CMAKE_COMMAND} --preset dos -S ${PROJECT_SOURCE_DIR} -B ${TAV_DOS_BUILD}
    -DTAV_BUILD_TESTS=${dos_tests} -DTAV_ASSET_CONVERTER=$<TARGET_FILE:tav_asset_convert>
    -DTAV_DOS_INSTALL_DIR=${TAV_DOS_KIT_DIR}
    > ${TAV_DOS_BUILD}-configure.log
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/nested_build.sh ${TAV_DOS_BUILD}
  DEPENDS tav_asset_convert
  COMMENT "Building TAV.EXE (the dos preset, in ${TAV_DOS_BUILD})"
  VERBATIM)
