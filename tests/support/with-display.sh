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

# The display number is chosen here, from 90 up, rather than by the server: a server on :0 would be
# the one that programs started without a DISPLAY (the headless host tool, JUCE's default) connect
# to, and they would die with it when it stops. Xvfb's lock file settles a race between two runs.
display=""
for candidate in $(seq 90 189); do
  [ -e "/tmp/.X${candidate}-lock" ] && continue
  Xvfb ":$candidate" -screen 0 1600x1200x24 -noreset -nolisten tcp 2>"$workdir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -S "/tmp/.X11-unix/X$candidate" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  # Ours only if the lock names our server: a server that lost the race sees the winner's socket.
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$candidate" ] \
     && [ "$(tr -d ' \n' <"/tmp/.X${candidate}-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
    display=$candidate
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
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
