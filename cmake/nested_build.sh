#!/usr/bin/env bash
# Builds the tree DIR from inside a build of another tree (the web page's, TAV.EXE's, a
# program of one's own's NAME.EXE). Under make the nested build shares the outer build's
# jobs. A recipe that make does not know for a nested make gets the jobserver's name
# without its pipe, though, and the inner make would fall back to one job with a
# warning: then it takes the outer -j, and runs as a make of its own (a sub-make would
# name every folder it enters and leaves). With CONFIGURE arguments, a DIR not yet
# configured is configured with them first (later builds configure again by themselves
# when their CMakeLists.txt changes).
#
#   nested_build.sh DIR [CONFIGURE...]
set -euo pipefail
dir=$1
shift
if [ $# -gt 0 ] && [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -B "$dir" "$@" >"$dir.configure.log" ||
    { cat "$dir.configure.log" >&2; rm -f "$dir/CMakeCache.txt"; exit 1; }
fi
all=$(nproc 2>/dev/null || echo 2)
jobs=$all
if [[ ${MAKEFLAGS:-} = *--jobserver-auth=* ]]; then
  jobs=
  if [[ $MAKEFLAGS =~ --jobserver-auth=([0-9]+),([0-9]+) ]] &&
     ! { [ -e "/dev/fd/${BASH_REMATCH[1]}" ] && [ -e "/dev/fd/${BASH_REMATCH[2]}" ]; }; then
    jobs=$all
    [[ $MAKEFLAGS =~ (^| )-j([0-9]+) ]] && jobs=${BASH_REMATCH[2]}
    unset MAKEFLAGS MAKELEVEL
  fi
fi
exec cmake --build "$dir" ${jobs:+-j"$jobs"}
