#!/usr/bin/env bash
# Runs a command with an X display: the current one when it answers, otherwise a
# private Xvfb that is stopped again afterwards.
set -uo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

# Pick a free display number.
n=90
while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
# -noreset keeps the server (and its lock-key state) alive between test clients.
Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp -noreset >/tmp/varnoos-xvfb-${n}.log 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT
export DISPLAY=":${n}"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "Xvfb did not start; see /tmp/varnoos-xvfb-${n}.log" >&2
  exit 1
fi
"$@"
