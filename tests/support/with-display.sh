#!/usr/bin/env bash
# Runs a command under a private X server (Xvfb), for tests that open real windows, menus and
# alert windows. There is no window manager, so the window-manager atoms that the toolkit only
# uses when they exist are registered first; without them it fails with BadAtom. The server keeps
# them because it runs with -noreset. Each run has a display of its own, so tests can run in
# parallel; the server stops when the command ends.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: with-display.sh COMMAND [ARGS...]" >&2
  exit 2
fi

for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null || { echo "with-display.sh: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

workdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$workdir"
}
trap cleanup EXIT

# Display :0 is never taken: a program that finds no DISPLAY (the headless host and the plug-in in
# other tests, the Ardour test) falls back to :0, and would lose its connection, and end, when this
# server stops. Displays from 10 up are tried in turn; Xvfb exits at once on one that is in use.
display=""
for candidate in $(seq 10 99); do
  rm -f "$workdir/displayfd"
  mkfifo "$workdir/displayfd"
  Xvfb ":$candidate" -displayfd 3 -screen 0 1600x1200x24 -noreset -nolisten tcp -extension MIT-SHM 3>"$workdir/displayfd" 2>"$workdir/xvfb.log" &
  xvfb_pid=$!

  if read -r -t 20 display <"$workdir/displayfd" && [ -n "$display" ]; then
    break
  fi

  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  display=""
done

if [ -z "$display" ]; then
  echo "with-display.sh: Xvfb did not start" >&2
  cat "$workdir/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$display"

# xprop takes one atom name per call; setting a property of that name on the root window interns
# the name, and removing the property again leaves the atom in place.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
            _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_WINDOW_TYPE \
            _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS; do
  xprop -root -f "$atom" 8s -set "$atom" "" && xprop -root -remove "$atom"
done

"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM
status=0
wait "$child" || status=$?
exit "$status"
