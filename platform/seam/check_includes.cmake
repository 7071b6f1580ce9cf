# Fails, naming each offender, if a source under DIRS includes a header of the platform
# other than the seam's (dos.hpp, and program.hpp, the plain data a program describes
# itself with): the units must build against either implementation.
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
      if(NOT header MATCHES "^platform/seam/(dos|program)\\.hpp$")
        string(APPEND offences "\n  ${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "only the seam's headers of the platform may be included:${offences}")
endif()
