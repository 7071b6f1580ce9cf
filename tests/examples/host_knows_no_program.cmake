# Fails, naming each offender, if the host's sources or build files name the intro: the
# host runs whatever program it is given, and only the top of the tree picks the intro.
#
#   cmake -DHOST=platform/host -P host_knows_no_program.cmake
file(GLOB_RECURSE files ${HOST}/*.cpp ${HOST}/*.hpp ${HOST}/*.in ${HOST}/CMakeLists.txt
     ${HOST}/*.cmake ${HOST}/*.js ${HOST}/*.html)
set(offences "")
foreach(file IN LISTS files)
  file(STRINGS ${file} hits REGEX "intro/|tav::|tav_intro")
  foreach(hit IN LISTS hits)
    string(APPEND offences "\n  ${file}: ${hit}")
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "the host names the intro:${offences}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of the host name no program")
