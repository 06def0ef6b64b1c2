#!/usr/bin/env bash
# Takes the README's picture: VykFrame on the demo day, playing, on a virtual X server of its own, in
# temporary registry, runtime and data folders; the main window is captured with ffmpeg's x11grab into
# docs/vyk-velm.png.
#
#     bash scripts/screenshot.sh [PRESET]     (default release; the preset must be built: scripts/run.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-release}"
bin="$root/build/$preset/bin"
out="$root/docs/vyk-velm.png"

if [ "${VYK_SCREENSHOT_INNER:-}" != 1 ]; then
  [ -x "$bin/VykFrame" ] || { echo "screenshot: build the $preset preset first" >&2; exit 1; }
  VYK_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$preset"
fi

work="$(mktemp -d)"
frame_pid=""
cleanup() {
  if [ -n "$frame_pid" ]; then kill "$frame_pid" 2>/dev/null || true; wait "$frame_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/registry" "$work/runtime" "$work/data" "$work/config"
chmod 700 "$work/runtime"
export VYK_REGISTRY_DIR="$work/registry" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config" VYK_AUDIO_DEVICE=null
unset QT_QPA_PLATFORM VYK_COM_RUNTIME_DIR

while read -r library; do
  [ -n "$library" ] && "$bin/regsvr" /s "$bin/$library"
done <"$bin/components.txt"
"$bin/VykFrame" /RegServer
title="VYK Ostrel" # the main window of the player product
link="$("$bin/VykDemoStore" --player-product 2>/dev/null | head -n 1)"

"$bin/VykFrame" "$link" &
frame_pid=$!
for _ in $(seq 1 300); do
  xwininfo -name "$title" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 4 # the day opens and plays a few seconds
info="$(xwininfo -name "$title")"
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
w=$(awk '/Width:/ {print $2}' <<<"$info")
h=$(awk '/Height:/ {print $2}' <<<"$info")
mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${w}x${h}" -i "${DISPLAY}+${x},${y}" -frames:v 1 "$out"
echo "screenshot: $out (${w} x ${h})"
