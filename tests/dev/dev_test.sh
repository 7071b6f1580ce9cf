#!/usr/bin/env bash
# ./dev as a user meets it: its usage, an unknown word, and two runs at once, which take
# turns on the build tree. A copy of ./dev runs in a scratch checkout whose cmake and
# tav are stand-ins that log what they do, so nothing is built or installed.
#
#   dev_test.sh SOURCE_DIR
set -uo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS: one run of the real ./dev.
expect() {
  local status=$1 out_pattern=$2 err_pattern=$3
  shift 4
  local out err code
  out=$("$src/dev" "$@" 2>"$scratch/err")
  code=$?
  err=$(cat "$scratch/err")
  [ "$code" -eq "$status" ] || fail "./dev $*: status $code, not $status"
  [[ "$out" =~ $out_pattern ]] || fail "./dev $*: stdout '$out' does not match '$out_pattern'"
  [[ "$err" =~ $err_pattern ]] || fail "./dev $*: stderr '$err' does not match '$err_pattern'"
  [[ "$out$err" != *"set -euo"* ]] || fail "./dev $*: the usage shows the script's own lines"
}

expect 0 '^Usage: \./dev COMMAND.*  web ' '^$' -- --help
expect 0 '^Usage: \./dev COMMAND' '^$' -- -h
expect 2 '^$' '^Usage: \./dev COMMAND' --
expect 2 '^$' "^dev: unknown command 'frobnicate' \\(see \\./dev --help\\)$" -- frobnicate
expect 2 '^$' "^dev: web takes no arguments \\('now'\\)$" -- web now

# Two `./dev run` at once in one checkout.
checkout=$scratch/checkout
mkdir -p "$checkout/scripts" "$checkout/bin" "$checkout/build/release/platform/host"
cp "$src/dev" "$checkout/dev"
: >"$checkout/scripts/packages-build"  # nothing to install
cat >"$checkout/bin/cmake" <<'FAKE'
#!/bin/sh
echo "start $$" >>"$LOG"
sleep 0.5
echo "end $$" >>"$LOG"
FAKE
printf '#!/bin/sh\necho "tav $*"\n' >"$checkout/build/release/platform/host/tav"
chmod +x "$checkout/bin/cmake" "$checkout/build/release/platform/host/tav"
export LOG=$scratch/log
PATH=$checkout/bin:$PATH "$checkout/dev" run --version >"$scratch/out1" 2>"$scratch/err1" &
first=$!
sleep 0.2
PATH=$checkout/bin:$PATH "$checkout/dev" run --version >"$scratch/out2" 2>"$scratch/err2"
second=$?
wait "$first" || fail "the first ./dev run failed: $(cat "$scratch/err1")"
[ "$second" -eq 0 ] || fail "the second ./dev run failed: $(cat "$scratch/err2")"
grep -qx 'tav --version' "$scratch/out1" || fail "the first run did not run tav"
grep -qx 'tav --version' "$scratch/out2" || fail "the second run did not run tav"
grep -qx 'dev: another ./dev is using build/release; waiting for it to finish' "$scratch/err2" ||
  fail "the second run did not say that it waits: $(cat "$scratch/err2")"
[ ! -s "$scratch/err1" ] || fail "the first run said something: $(cat "$scratch/err1")"
# The four cmake steps never overlap: each start follows the end of the one before.
expected=$(awk '{ print ($1 == "start") == (NR % 2 == 1) ? "ok" : "overlap" }' "$LOG" | sort -u)
[ "$expected" = ok ] || fail "cmake steps of the two runs overlapped: $(tr '\n' ' ' <"$LOG")"
[ "$(wc -l <"$LOG")" -eq 8 ] || fail "expected four cmake steps: $(tr '\n' ' ' <"$LOG")"

# tav runs where ./dev was run, so that its relative paths are the user's.
mkdir -p "$scratch/elsewhere"
printf '#!/bin/sh\necho "tav in $PWD"\n' >"$checkout/build/release/platform/host/tav"
(cd "$scratch/elsewhere" && PATH=$checkout/bin:$PATH "$checkout/dev" run) >"$scratch/out3" 2>&1
grep -qx "tav in $scratch/elsewhere" "$scratch/out3" ||
  fail "./dev run did not run tav where it was run: $(cat "$scratch/out3")"

# A user who may not install: every missing package named once, in one command to copy.
nosudo=$scratch/nosudo
mkdir -p "$nosudo/scripts" "$nosudo/bin"
cp "$src/dev" "$nosudo/dev"
printf '# build\ng++\nnasm\n\nlibpng-dev\n' >"$nosudo/scripts/packages-build"
printf '# dos\nnasm\ng++-multilib\n' >"$nosudo/scripts/packages-dos"
printf '#!/bin/sh\nexit 1\n' >"$nosudo/bin/dpkg-query"  # nothing is installed
printf '#!/bin/sh\nexit 1\n' >"$nosudo/bin/sudo"        # and sudo will not
printf '#!/bin/sh\necho 1000\n' >"$nosudo/bin/id"
printf '#!/bin/sh\necho "cmake ran" >>"$LOG"\n' >"$nosudo/bin/cmake"
chmod +x "$nosudo/bin/"*
: >"$LOG"
PATH=$nosudo/bin:$PATH "$nosudo/dev" dos >"$scratch/out4" 2>"$scratch/err4"
code=$?
[ "$code" -eq 1 ] || fail "./dev dos without sudo: status $code, not 1"
expected=$'dev: missing Debian packages; install them with:\n  sudo apt-get install g++ nasm libpng-dev g++-multilib'
[ "$(cat "$scratch/err4")" = "$expected" ] ||
  fail "./dev dos without sudo said: $(cat "$scratch/err4")"
[ ! -s "$LOG" ] || fail "./dev dos went on to build without its packages"

# At a terminal sudo may ask for the password: then ./dev installs through it.
cat >"$nosudo/bin/sudo" <<'FAKE'
#!/bin/sh
[ "$1" = -n ] && exit 1  # no password given yet
echo "sudo $*" >>"$LOG"
FAKE
: >"$LOG"
script -qec "PATH=$nosudo/bin:\$PATH $nosudo/dev dos" /dev/null >"$scratch/out5" 2>&1 ||
  fail "./dev dos at a terminal failed: $(cat "$scratch/out5")"
expected="sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq
sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends g++ nasm libpng-dev g++-multilib"
[[ $(grep '^sudo' "$LOG") == "sudo -v -p dev: installing Debian packages;"*$'\n'"$expected" ]] ||
  fail "./dev dos at a terminal did not install through sudo: $(cat "$LOG")"
grep -q '^cmake ran' "$LOG" || fail "./dev dos did not build after installing"

[ "$failures" -eq 0 ] && echo "dev_test: all good"
exit $((failures > 0))
