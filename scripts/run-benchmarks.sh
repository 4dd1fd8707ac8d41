#!/usr/bin/env bash
# Runs every benchmark executable of a build folder, then the whole-program measurements.
set -euo pipefail
build_dir=${1:-build-bench}
for b in "$build_dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
echo "== compiled BASIC against hand-written C++"
"$build_dir"/bench/compiled_basic_measure "$build_dir"/bench empty sieve strings floats fibonacci
echo "== compiled BASIC against the interpreter of the same language family"
"$build_dir"/bench/peer_interpreter_measure "$build_dir"/bench "$(dirname "$0")"/../bench/programs/peer \
  empty sieve strings floats fibonacci paint
echo "== varno build and varno run"
# It builds programs: it waits for the build lock, and no other build disturbs its figures.
BUILD_LOCK=${BUILD_LOCK:-/tmp/varnoos-build.lock} "$(dirname "$0")"/with-build-lock.sh \
  "$build_dir"/bench/varno_measure "$build_dir"/varno
echo "== whole program"
export XDG_CACHE_HOME=$(mktemp -d)
"$build_dir"/bench/whole_program_measure "$build_dir"/program/varnoos
echo "== starfield example"
"$build_dir"/bench/example_measure "$build_dir"/examples/starfield "$build_dir"/tests/e2e/varno_sleeper
rm -rf "$XDG_CACHE_HOME"
echo "== mouse latency"
export XDG_CACHE_HOME=$(mktemp -d)
"$build_dir"/bench/mouse_latency_measure
rm -rf "$XDG_CACHE_HOME"
