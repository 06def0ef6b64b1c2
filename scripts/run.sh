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
#
# What is current is not done again. When nothing changed since the last run found all current (no package
# installed or removed since, no file of the tree changed, the programs those it registered and the registry
# still naming them: build/release/run-current records when), the program starts at once: no dependency check,
# no build, no registration. Otherwise the packages are checked and the build brought up to date; the build is
# configured only when it has never been (or its presets changed; it reconfigures itself when a CMakeLists.txt
# changes), and the registration and the demo store are written only when the build's programs changed since
# the last run registered them in this registry, or the registry no longer names them (another install
# registered its own). build/release/run-registered records that registration.
set -euo pipefail
cd "$(dirname "$0")/.."

# First, before anything is installed or built: without a display the program cannot show its window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run: start it on a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

build="$PWD/build/release"
bin="$build/bin"
registered="$build/run-registered"
stamp="$build/run-current"
registry="${VYK_REGISTRY_DIR:-${XDG_CONFIG_HOME:-$HOME/.config}/vyk-velm/registry}"
store="${XDG_DATA_HOME:-$HOME/.local/share}/vyk-velm/demo-store"
packages="${VYK_RUN_PACKAGE_STATE:-/var/lib/dpkg/status}" # changes whenever a package is installed or removed

# The registration's record: the registry and the programs it registered, by size and time.
registration() {
  echo "registry $registry"
  (cd "$bin" && stat -c '%n %s %Y' VykFrame VykDemoStore $(cat components.txt))
}
# Whether the registry still names this build's servers (the machine settings, where classes are written):
# the program's path in quotes and each library's path, all of them.
still_registered() {
  local hive="$registry/machine.hive"
  [ -f "$hive" ] || return 1
  awk -v bin="$bin" '
    BEGIN { want["=sz:\"\\\"" bin "/VykFrame\\\"\""] }
    FNR == NR { if ($0 != "") want["=sz:\"" bin "/" $0 "\""]; next }
    { for (w in want) if (index($0, w)) delete want[w] }
    END { for (w in want) exit 1 }' "$bin/components.txt" "$hive"
}
# Whether nothing changed since the last run found all current.
current() {
  [ -f "$stamp" ] && [ -f "$registered" ] && [ ! "$packages" -nt "$stamp" ] || return 1
  [ ! CMakePresets.json -nt "$build/CMakeCache.txt" ] || return 1
  # Any file or folder of the tree (a folder is newer when a file in it was added, removed or renamed), but
  # the builds, the history and what tools write beside the sources.
  [ -z "$(find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./.cache -o -name __pycache__ \) \
    -prune -o -newer "$stamp" -print -quit)" ] || return 1
  [ "$(sed '$d' "$registered")" = "$(registration)" ] && still_registered
}

link=""
if current && { [ $# -gt 0 ] || [ -d "$store" ]; }; then
  link="$(tail -n 1 "$registered")"
else
  # Marked before anything is looked at: a file changed while this run builds is newer than the mark.
  mkdir -p "$build"
  touch "$stamp.next"
  bash scripts/install-deps.sh >/dev/null
  if [ ! -f "$build/build.ninja" ] || [ CMakePresets.json -nt "$build/CMakeCache.txt" ]; then
    cmake --preset release >/dev/null
  fi
  cmake --build --preset release -j "$(nproc)" --target vyk_suite
  if [ -f "$registered" ] && [ "$(sed '$d' "$registered")" = "$(registration)" ] && still_registered &&
    { [ $# -gt 0 ] || [ -d "$store" ]; }; then
    link="$(tail -n 1 "$registered")"
  else
    rm -f "$registered"
    while read -r library; do
      [ -n "$library" ] && "$bin/regsvr" /s "$bin/$library"
    done <"$bin/components.txt"
    QT_QPA_PLATFORM=offscreen "$bin/VykFrame" /RegServer # needs no display
    # The player product (written by the install command for an installation; here for the build run in
    # place), the store and the link of its day.
    link=$("$bin/VykDemoStore" --player-product | head -n 1)
    { registration; echo "$link"; } >"$registered"
  fi
  mv -f "$stamp.next" "$stamp"
fi
target="${1:-$link}"

echo "run: VykFrame $target"
exec "$bin/VykFrame" "$target"
