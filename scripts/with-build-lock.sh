#!/usr/bin/env bash
# Runs a command holding the build lock, so that two builds never run at once on this
# small machine. A command started under the lock already (`flock LOCK make test`)
# inherits the lock's open file and runs at once instead of waiting for itself.
lock=${BUILD_LOCK:-/tmp/varnoos-build.lock}
for fd in /proc/$$/fd/*; do
  if [ "$(readlink "$fd" 2>/dev/null)" = "$lock" ]; then exec "$@"; fi
done
exec flock "$lock" "$@"
