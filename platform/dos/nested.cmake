# TAV.EXE in a native build tree: the dos preset, configured in dos/ of this tree with
# this tree's asset converter (and the DOS tests' programs where this tree has tests),
# built by the target tav_dos. Sets TAV_DOS_BUILD to that folder, or leaves it empty,
# with a note, where this machine cannot build for DOS.
set(TAV_DOS_BUILD "")
find_program(TAV_NASM nasm)
# g++ -m16 needs the 32-bit C headers of g++-multilib even for <cstdint>.
file(WRITE ${PROJECT_BINARY_DIR}/m16_probe.cpp "#include <cstdint>\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m16 -ffreestanding -fsyntax-only
  ${PROJECT_BINARY_DIR}/m16_probe.cpp RESULT_VARIABLE m16_status OUTPUT_QUIET ERROR_QUIET)
if(NOT TAV_NASM OR NOT m16_status EQUAL 0)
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
    > ${TAV_DOS_BUILD}-configure.log
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/nested_build.sh ${TAV_DOS_BUILD}
  DEPENDS tav_asset_convert
  COMMENT "Building TAV.EXE (the dos preset, in ${TAV_DOS_BUILD})"
  VERBATIM)
