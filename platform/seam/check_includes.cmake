# Fails, naming each offender, if a source under DIRS includes a header of the platform
# other than the seam's dos.hpp: the units must build against either implementation.
# HEADERS widens that for programs of one's own, which also fill in the seam's record
# of a program (platform/seam/program.hpp).
#
#   cmake -DDIRS="intro;graphics;bios" [-DHEADERS="platform/seam/dos.hpp;..."] -P check_includes.cmake
cmake_policy(VERSION 3.25)
if(NOT DIRS)
  message(FATAL_ERROR "check_includes: pass -DDIRS=<folders to check>")
endif()
if(NOT HEADERS)
  set(HEADERS platform/seam/dos.hpp)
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
      if(NOT header IN_LIST HEADERS)
        string(APPEND offences "\n  ${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "only ${HEADERS} of the platform may be included:${offences}")
endif()
