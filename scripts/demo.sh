#!/usr/bin/env bash
# Sets the machine up, builds the plug-in and the headless host (Release, in build/), installs the
# bundle into ~/.vst3, makes a short test programme and renders it through the installed plug-in.
# Safe to run again: every step replaces what an earlier run left.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${JOBS:-$(nproc)}
seconds=${SECONDS_OF_PROGRAMME:-20}

./scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target DirevezuzU2v_VST3 DirevezuzU2vHost

built="$root/build/DirevezuzU2v_artefacts/Release/VST3/DirevezuzU2v.vst3"
host="$root/build/tools/host/DirevezuzU2vHost_artefacts/Release/DirevezuzU2vHost"
installed="$HOME/.vst3/DirevezuzU2v.vst3"

mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -R "$built" "$installed"

out="$root/out"
programme="$out/programme.wav"
processed="$out/programme-processed.wav"
mkdir -p "$out"

echo
echo "== installed $installed"
echo
echo "== generating a ${seconds}-second test programme"
"$host" generate "$programme" --seconds "$seconds" --rate 48000 --channels 2
echo
echo "== rendering it through the installed plug-in"
# render ends with the loudness of the programme and of the output (ITU-R BS.1770 / EBU R128).
"$host" render "$installed" "$programme" "$processed"
echo
echo "(the leveller is slow and holds its gain through quiet passages: on this programme, which"
echo " changes level every 2.5 s, the output sits under the target; README, Build, install and run)"
echo
echo "done: $processed"
