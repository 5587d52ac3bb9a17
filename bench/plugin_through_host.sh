#!/usr/bin/env bash
# The whole plug-in as a host runs it: the headless host loads the built VST 3 bundle and renders a
# generated stereo programme at 48 kHz in blocks of 512. The fixed costs (start-up, loading the
# bundle, reading and writing the files) are measured on a one-second programme and taken off. What
# render does per sample besides running the plug-in stays in: reading and writing, peak and RMS, and
# since render reports loudness, libebur128's measurement of input and output (integrated loudness,
# range and true peak), about 0.3 us per stereo sample of it.
# Prints the time per stereo sample and how many times faster than real time that is, as the
# median of three runs.
#
# Usage: bench/plugin_through_host.sh [BUILD_DIR] [SECONDS]   (defaults: build, 60)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
host="$build/tools/host/DirevezuzU2vHost_artefacts/Release/DirevezuzU2vHost"
bundle="$build/DirevezuzU2v_artefacts/Release/VST3/DirevezuzU2v.vst3"

for file in "$host" "$bundle"; do
  if [[ ! -e "$file" ]]; then
    echo "not built: $file" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The host's JUCE writes under HOME; keep it out of the user's.
export HOME="$work/home"
mkdir -p "$HOME"

"$host" generate "$work/long.wav" --seconds "$seconds" > /dev/null
"$host" generate "$work/short.wav" --seconds 1 > /dev/null

# Wall-clock seconds of one render.
render() {
  local start end
  start=$(date +%s.%N)
  "$host" render "$bundle" "$1" "$work/out.wav" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

results=()
for run in 1 2 3; do
  long=$(render "$work/long.wav")
  short=$(render "$work/short.wav")
  results+=("$(awk -v l="$long" -v s="$short" -v n="$seconds" 'BEGIN { print (l - s) / ((n - 1) * 48000) * 1e9 }')")
done

median=$(printf '%s\n' "${results[@]}" | sort -g | sed -n 2p)
awk -v ns="$median" \
  'BEGIN { printf "plug-in through the host: %.0f ns per stereo sample, %.1f times faster than real time\n", ns, 1e9 / 48000 / ns }'
