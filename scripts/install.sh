#!/usr/bin/env bash
# The install command: a per-user installation of the suite. Copies the suite's files (the manifest the build
# writes, bin/suite-files.txt) from the release build into the installation folder, programs and libraries
# without their debug information, each file replaced and never written into (a running suite keeps the files
# it has open), records the installation for the uninstall program, registers the component libraries,
# VykFrame and the shortcut interpreter in the user's registry, installs the desktop entries
# (scripts/install-desktop.sh) for the installed programs and writes the demo store. --uninstall runs the installed uninstall program (a dialog) and then takes the desktop
# entries away; --purge also removes the settings and the demo store.
#
#     bash scripts/install.sh [--prefix FOLDER] [--from BIN]
#     bash scripts/install.sh --uninstall [--purge] [--prefix FOLDER]
#
# FOLDER defaults to ~/.local/lib/vyk-velm/2.0. BIN is the build's program folder to copy from (default: the
# release build of this tree, built first, as scripts/run.sh does).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

prefix="$HOME/.local/lib/vyk-velm/2.0"
from=""
uninstall=0
purge=0
usage() {
  echo "Usage: install.sh [--prefix FOLDER] [--from BIN]" >&2
  echo "       install.sh --uninstall [--purge] [--prefix FOLDER]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="${2:?--prefix needs a folder}"; shift ;;
    --from) from="${2:?--from needs a folder}"; shift ;;
    --uninstall) uninstall=1 ;;
    --purge) purge=1 ;;
    *) usage ;;
  esac
  shift
done
if [ "$purge" -eq 1 ] && [ "$uninstall" -eq 0 ]; then usage; fi
if [ "$uninstall" -eq 1 ] && [ -n "$from" ]; then usage; fi
prefix="$(realpath -m "$prefix")"
store="${XDG_DATA_HOME:-$HOME/.local/share}/vyk-velm/demo-store"
say() { echo "install: $*" >&2; }

if [ "$uninstall" -eq 1 ]; then
  if [ ! -x "$prefix/VykUninstall" ]; then
    say "$prefix/VykUninstall is not there: this installation has no uninstall program; nothing was changed"
    exit 1
  fi
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    say "the uninstall program is a dialog and needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set);"
    say "nothing was changed. Run it on a virtual one: xvfb-run -a bash scripts/install.sh --uninstall"
    exit 1
  fi
  if [ "$purge" -eq 1 ]; then
    "$prefix/VykSetup" purge "$store"
  fi
  status=0
  "$prefix/VykUninstall" -2.0 || status=$?
  if [ -e "$prefix/VykFrame" ]; then
    case "$status" in
      1) say "the uninstall program refused (its reason is above); nothing was removed" ;;
      2) say "the uninstall was cancelled" ;;
      0) say "the uninstall program left files to remove at your next login" ;;
      *) say "the uninstall program ended with status $status" ;;
    esac
    say "the installation in $prefix stays; the desktop entries stay too"
    exit 1
  fi
  bash "$root/scripts/install-desktop.sh" --uninstall --program "$prefix/VykFrame"
  exit 0
fi

if [ -z "$from" ]; then
  bash "$root/scripts/install-deps.sh"
  cmake --preset release -S "$root" >/dev/null
  cmake --build --preset release -j "$(nproc)" --target vyk_suite
  from="$root/build/release/bin"
fi
from="$(realpath -m "$from")"
manifest="$from/suite-files.txt"
components="$from/components.txt"
for needed in "$manifest" "$components" "$from/VykSetup"; do
  if [ ! -e "$needed" ]; then
    say "$needed is not there; build the target vyk_suite first"
    exit 1
  fi
done
if [ "$prefix" = "$from" ]; then
  say "the installation folder is the build's own folder: $prefix"
  exit 1
fi

# The outermost folder this install makes, removed again (when empty) by the uninstall.
outermost=""
dir="$prefix"
while [ ! -e "$dir" ]; do
  outermost="$dir"
  dir="$(dirname "$dir")"
done
if [ ! -d "$dir" ]; then
  say "$dir is not a folder"
  exit 1
fi
"$from/VykSetup" check "$prefix" "$manifest" ${outermost:+"$outermost"}

# Programs and libraries are copied without their debug information (most of their size; the build keeps
# it), everything else as it is.
is_elf() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }
copy_file() {
  if is_elf "$1"; then
    objcopy --strip-debug "$1" "$2" && chmod --reference="$1" "$2" && touch --reference="$1" "$2"
  else
    cp --preserve=mode,timestamps "$1" "$2"
  fi
}
if ! command -v objcopy >/dev/null; then
  say "objcopy is not there (Debian's binutils): bash scripts/install-deps.sh installs it"
  exit 1
fi

# Each file is copied beside its place and renamed over it: the old file stays whole for whoever has it open.
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  target="$prefix/$entry"
  mkdir -p "$(dirname "$target")"
  temporary="$(mktemp "$(dirname "$target")/.install-XXXXXX")"
  if ! copy_file "$from/$entry" "$temporary" || ! mv -fT "$temporary" "$target"; then
    rm -f "$temporary"
    say "cannot copy $from/$entry to $target"
    exit 1
  fi
done <"$manifest"
"$prefix/VykSetup" install "$prefix" "$manifest" "$components" ${outermost:+"$outermost"}

while IFS= read -r library; do
  [ -n "$library" ] && "$prefix/regsvr" /s "$prefix/$library"
done <"$components"
QT_QPA_PLATFORM=offscreen "$prefix/VykFrame" /RegServer # needs no display
"$prefix/VykShortcutInterpreter" -regserver
bash "$root/scripts/install-desktop.sh" --program "$prefix/VykFrame" --interpreter "$prefix/VykShortcutInterpreter"

links="$("$prefix/VykDemoStore")"
say "VYK Velm 2.0 is installed in $prefix; the demo day: $prefix/VykFrame '${links%%$'\n'*}'"
