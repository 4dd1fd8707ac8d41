#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a bounded time each: FUZZ_SECONDS (the
# second argument, default 60). A crash, a hang or a sanitizer report fails the run.
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
for f in "$build_dir"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f" _fuzz)
  corpus=$(mktemp -d)
  [ -d "$here/fuzz/corpus/$name" ] && cp -r "$here/fuzz/corpus/$name/." "$corpus/"
  echo "== $name: ${seconds} s"
  if ! "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build_dir/fuzz/$name-" "$corpus" 2>"$build_dir/fuzz/$name.log"; then
    echo "!! $name failed; see $build_dir/fuzz/$name.log" >&2
    tail -40 "$build_dir/fuzz/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$build_dir/fuzz/$name.log" | tail -2
  fi
  rm -rf "$corpus"
done
exit $status
