# Fails, naming each offender, if a source under DIRS includes a header of the platform
# other than the seam's dos.hpp: the units must build against either implementation. A
# program's description of itself, kept apart in its program.cpp and program.hpp, is
# not the program: it alone includes platform/seam/program.hpp, the record it fills in.
#
#   cmake -DDIRS="intro;graphics;bios" -P check_includes.cmake
if(NOT DIRS)
  message(FATAL_ERROR "check_includes: pass -DDIRS=<folders to check>")
endif()
set(offences "")
foreach(dir IN LISTS DIRS)
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "check_includes: ${dir} is not a folder")
  endif()
  file(GLOB_RECURSE sources "${dir}/*.cpp" "${dir}/*.hpp" "${dir}/*.h" "${dir}/*.cc")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*platform/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      get_filename_component(stem "${source}" NAME_WE)
      if(stem STREQUAL "program")
        set(allowed "^platform/seam/program\\.hpp$")
      else()
        set(allowed "^platform/seam/dos\\.hpp$")
      endif()
      if(NOT header MATCHES "${allowed}")
        string(APPEND offences "\n  ${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "only the seam's header of the platform may be included:${offences}")
endif()
