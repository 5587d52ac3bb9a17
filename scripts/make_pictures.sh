#!/usr/bin/env bash
# Redraws the pictures of the editor that the README shows (docs/*.png) from the built bundle, with
# the headless host's snapshot command on a private X server. Run it after changing the editor:
#   scripts/make_pictures.sh [build folder]     (default: build, a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}

host="$root/$build/tools/host/DirevezuzU2vHost_artefacts/Release/DirevezuzU2vHost"
bundle="$root/$build/DirevezuzU2v_artefacts/Release/VST3/DirevezuzU2v.vst3"

for needed in "$host" "$bundle"; do
  [ -e "$needed" ] || { echo "make_pictures.sh: $needed is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The plug-in and the toolkit write below HOME: keep them out of the real one.
export HOME="$work/home"
mkdir -p "$HOME" "$root/docs"

# A programme played through the plug-in first, so that the meters show levels.
"$host" generate "$work/programme.wav" --seconds 8 > /dev/null

# The Processing and Loudness tabs.
./tests/support/with-display.sh "$host" snapshot "$bundle" "$root/docs/processing.png" \
  --tab 1 --width 1000 --preset Heavy_-16LUFS --play "$work/programme.wav"
./tests/support/with-display.sh "$host" snapshot "$bundle" "$root/docs/loudness.png" \
  --tab 2 --width 1000 --preset Heavy_-16LUFS --play "$work/programme.wav"

# The Codec tab, with a codec and the mono bass chosen so that both kinds of tick show.
./tests/support/with-display.sh "$host" snapshot "$bundle" "$root/docs/codec.png" \
  --tab 3 --width 1000 --preset Heavy_-16LUFS --set "CODEC=2" --set "Mono Bass=1"
