#!/usr/bin/env bash
# The run command: installs what is missing, builds the optimised configuration, registers the component
# libraries and VykFrame in the user's registry, writes the player product when the machine has none, writes
# the demo store (and makes it the search path when none is set) and starts VykFrame on the demo day.
#
#     bash scripts/run.sh                 the demo day in the main window
#     bash scripts/run.sh LINK-OR-FILE    a "vyk://" link or a shortcut file instead
#
# Audio goes to the default ALSA device; VYK_AUDIO_DEVICE=null plays without sound. Without a display, run it
# under a virtual one: xvfb-run -a bash scripts/run.sh. A second run reuses the build and the store, and hands
# its link to the program already running.
set -euo pipefail
cd "$(dirname "$0")/.."

# First, before anything is installed or built: without a display the program cannot show its window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run: start it on a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target vyk_suite

bin="$PWD/build/release/bin"
while read -r library; do
  [ -n "$library" ] && "$bin/regsvr" /s "$bin/$library"
done <"$bin/components.txt"
QT_QPA_PLATFORM=offscreen "$bin/VykFrame" /RegServer # needs no display

# The player product (written by the install command for an installation; here for the build run in place),
# the store and the link of its day.
link=$("$bin/VykDemoStore" --player-product | head -n 1)
target="${1:-$link}"

echo "run: VykFrame $target"
exec "$bin/VykFrame" "$target"
