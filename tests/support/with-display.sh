#!/usr/bin/env bash
# Runs a command under a private X server (Xvfb), for tests that open real windows, menus and
# alert windows. There is no window manager, so the window-manager atoms that the toolkit only
# uses when they exist are registered first; without them it fails with BadAtom. The server keeps
# them because it runs with -noreset. Each run has a display of its own, so tests can run in
# parallel; the server stops when the command ends.
#
#   with-display.sh COMMAND [ARGS...]
#   with-display.sh --start FILE    starts a server that outlives this script; FILE holds its display
#                                   and process
#   with-display.sh --stop FILE     stops the server that FILE names
#
# When DZ_SHARED_DISPLAY names such a FILE and its server runs, COMMAND runs on that server instead
# of a private one: for tests that only draw into images and open no window, so that they cannot
# see one another (CTest starts and stops the server around them, tests/CMakeLists.txt).
set -euo pipefail

usage() { echo "usage: with-display.sh COMMAND [ARGS...] | --start FILE | --stop FILE" >&2; exit 2; }
[ "$#" -gt 0 ] || usage

for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null || { echo "with-display.sh: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# A server named by FILE ("DISPLAY PID") that still runs: prints its display number.
running_server() {
  local file=$1 display="" pid=""
  [ -f "$file" ] || return 1
  read -r display pid <"$file" || true
  [ -n "$display" ] && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  echo "$display"
}

stop_server() {
  local file=$1 display="" pid=""
  [ -f "$file" ] || return 0
  read -r display pid <"$file" || true
  rm -f "$file"
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  # Not a child of this script: wait for it to go.
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
}

case "$1" in
  --stop)
    [ "$#" -eq 2 ] || usage
    stop_server "$2"
    exit 0
    ;;
  --start)
    [ "$#" -eq 2 ] || usage
    state_file=$2
    stop_server "$state_file" # one left behind by an interrupted run
    mkdir -p "$(dirname "$state_file")"
    detached=1
    ;;
  *)
    detached=0
    if [ -n "${DZ_SHARED_DISPLAY:-}" ] && shared=$(running_server "$DZ_SHARED_DISPLAY"); then
      export DISPLAY=":$shared"
      exec "$@"
    fi
    ;;
esac

workdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ "$detached" -eq 0 ] && [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT

# Display :0 is never taken: a program that finds no DISPLAY (the headless host and the plug-in in
# other tests, the Ardour test) falls back to :0, and would lose its connection, and end, when this
# server stops. Displays from 10 up are tried in turn; Xvfb exits at once on one that is in use.
# The server holds none of this script's streams: one that outlives the script would otherwise
# keep CTest waiting for its pipes to close (it says what it has to say on its error stream, kept
# in a log).
display=""
for candidate in $(seq 10 99); do
  rm -f "$workdir/displayfd"
  mkfifo "$workdir/displayfd"
  Xvfb ":$candidate" -displayfd 3 -screen 0 1600x1200x24 -noreset -nolisten tcp -extension MIT-SHM \
    3>"$workdir/displayfd" </dev/null >/dev/null 2>"$workdir/xvfb.log" &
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

if [ "$detached" -eq 1 ]; then
  echo "$display $xvfb_pid" >"$state_file"
  echo "with-display.sh: X server :$display (process $xvfb_pid) for the tests that share one"
  exit 0
fi

"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM
status=0
wait "$child" || status=$?
exit "$status"
