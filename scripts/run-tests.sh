#!/usr/bin/env bash
# Runs every test of a build folder with ctest; with --tsan (a ThreadSanitizer build) only
# the tests that run threads: the frame ring, the key buffers, the statement frame and
# its timer, the whole programs.
set -euo pipefail
build_dir=${1:-build}
mode=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
# Mesa keeps a shader cache under XDG_CACHE_HOME; keep it out of the user's home.
export XDG_CACHE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CACHE_HOME"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$here/scripts/tsan-suppressions.txt:halt_on_error=1:second_deadlock_stack=1}
cd "$build_dir"
if [ "$mode" = "--tsan" ]; then
  ctest --output-on-failure -j 2 --timeout 900 -R '^(FrameRing|Frame|KeyboardThreads|HeldKeys|WindowOfAProgram|VarnoOS|Paths/VarnoOSPaths)[.]'
else
  ctest --output-on-failure -j 2 --timeout 600
fi
