#!/usr/bin/env bash
# The run command when its build and registration are current: it neither checks the packages, nor builds,
# nor configures the build, nor registers the components again, nor writes the demo store, and hands its link
# over; each thing that makes them stale (a file of the tree changed, a package installed, programs rebuilt,
# another registry, the registry re-pointed by another install, new presets) brings its steps back. The steps
# are stand-ins that write what they were asked into a log.
#
#     run_current_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
bin="$tree/build/release/bin"
log="$work/log"
mkdir -p "$tree/scripts" "$tree/panel" "$bin" "$work/tools" "$work/home"
cp "$source_dir/scripts/run.sh" "$tree/scripts/run.sh"
echo '{}' >"$tree/CMakePresets.json"
echo '// a source' >"$tree/panel/panel.cpp"
: >"$work/packages"

stand_in() { # NAME BODY
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
  chmod +x "$1"
}
stand_in "$tree/scripts/install-deps.sh" "echo deps >>'$log'"
stand_in "$work/tools/cmake" "if [ \"\$1\" = --preset ]; then
  echo configure >>'$log'; touch '$tree/build/release/build.ninja' '$tree/build/release/CMakeCache.txt'
else echo build >>'$log'
  # What happens while it builds, once: a file changed, or the build failing.
  if [ -f '$work/while-building' ]; then mv '$work/while-building' '$work/now'; bash '$work/now' || exit 1; fi
fi"
# Registration writes the server's path as the registry does, the program's in quotes.
stand_in "$bin/regsvr" "echo \"regsvr \${2##*/}\" >>'$log'
printf '@=sz:\"%s\"\n' \"\$2\" >>\"\$VYK_REGISTRY_DIR/machine.hive\""
stand_in "$bin/VykFrame" "if [ \"\$1\" = /RegServer ]; then echo regserver >>'$log'
  printf '@=sz:\"\\\\\"%s\\\\\"\"\n' '$bin/VykFrame' >>\"\$VYK_REGISTRY_DIR/machine.hive\"
else echo \"frame \$1\" >>'$log'; fi"
stand_in "$bin/VykDemoStore" "echo demostore >>'$log'; mkdir -p \"\$XDG_DATA_HOME/vyk-velm/demo-store\"
echo 'vyk://?location=Demo?Data=1'"
stand_in "$bin/VykOne.so" ":"
stand_in "$bin/VykTwo.so" ":"
printf 'VykOne.so\nVykTwo.so\n' >"$bin/components.txt"

failures=0
# Runs the command with a link (or none) in a registry; the steps it took, on one line.
steps() { # REGISTRY [LINK]
  : >"$log"
  local registry=$1
  shift
  (cd "$work" && env PATH="$work/tools:$PATH" HOME="$work/home" QT_QPA_PLATFORM=offscreen \
    VYK_REGISTRY_DIR="$work/$registry" XDG_DATA_HOME="$work/data" VYK_RUN_PACKAGE_STATE="$work/packages" \
    bash "$tree/scripts/run.sh" "$@" \
    >/dev/null 2>"$work/errors") || echo failed >>"$log"
  tr '\n' ' ' <"$log" | sed 's/ $//'
}
expect() { # WHAT ACTUAL EXPECTED
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: the steps were \"$2\", not \"$3\"; the run said:" >&2
    cat "$work/errors" >&2
    failures=$((failures + 1))
  fi
}
mkdir -p "$work/reg" "$work/other"
full="deps configure build regsvr VykOne.so regsvr VykTwo.so regserver demostore"
again="deps build regsvr VykOne.so regsvr VykTwo.so regserver demostore"

expect "a first run" "$(steps reg 'vyk://?x')" "$full frame vyk://?x"
expect "a link when all is current" "$(steps reg 'vyk://?y')" "frame vyk://?y"
expect "the demo day when all is current" "$(steps reg)" "frame vyk://?location=Demo?Data=1"

stamp="$tree/build/release/run-current"
# Only these changed since the last run: the rest of the tree and the packages are older than its mark, on any
# file system.
changed() { # PATH...
  find "$tree" -path "$tree/build" -prune -o -exec touch -d @1577836800 {} + # 2020
  touch -d @1577836800 "$work/packages"
  touch -d @1609459200 "$stamp" # 2021
  touch "$@"
}
newer() { touch -d "@$(($(stat -c %Y "$1") + 2))" "$1"; } # a newer time of its own, on any file system
changed "$tree/panel/panel.cpp"
expect "a file of the tree changed" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
expect "all current again" "$(steps reg 'vyk://?x')" "frame vyk://?x"
touch "$tree/panel/new.cpp" && changed "$tree/panel/new.cpp"
expect "a file of the tree added" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
rm "$tree/panel/new.cpp" && changed "$tree/panel" # what the removal did
expect "a file of the tree removed" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
echo "touch '$tree/panel/panel.cpp'" >"$work/while-building" && changed "$tree/panel/panel.cpp"
expect "a file changed while it builds" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
expect "the run after that builds again" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
echo "exit 1" >"$work/while-building" && changed "$tree/panel/panel.cpp"
expect "a build that fails" "$(steps reg 'vyk://?x')" "deps build failed"
expect "the run after a failed build builds again" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
changed "$work/packages"
expect "a package installed" "$(steps reg 'vyk://?x')" "deps build frame vyk://?x"
expect "all current once more" "$(steps reg 'vyk://?x')" "frame vyk://?x"
newer "$bin/VykTwo.so"
expect "a component rebuilt" "$(steps reg 'vyk://?x')" "$again frame vyk://?x"
expect "another registry" "$(steps other 'vyk://?x')" "$again frame vyk://?x"
sed -i "s|$bin/VykOne.so|/elsewhere/VykOne.so|" "$work/other/machine.hive"
expect "the registry re-pointed by another install" "$(steps other 'vyk://?x')" "$again frame vyk://?x"
rm -rf "$work/data"
expect "the demo store gone" "$(steps other)" "$again frame vyk://?location=Demo?Data=1"
touch -d "@$(($(stat -c %Y "$tree/build/release/CMakeCache.txt") + 2))" "$tree/CMakePresets.json"
expect "new presets" "$(steps other 'vyk://?x')" "deps configure build frame vyk://?x"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
