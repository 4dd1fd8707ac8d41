#!/usr/bin/env bash
# Runs every benchmark executable of a build folder, then the whole-program measurements.
set -euo pipefail
build_dir=${1:-build-bench}
for b in "$build_dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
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
