#!/usr/bin/env bash
# Lets the user at the seat read the USB foot controls: copies pedal/70-vyk-foot-control.rules into the udev
# rules folder (with sudo when the folder is not writable), then reloads udev's rules and applies them to the
# hidraw nodes present. --uninstall removes the rule again.
#
#     bash scripts/install-udev-rule.sh [--uninstall] [--dest DIR]
#
# DIR is the rules folder (default /etc/udev/rules.d); udev is reloaded only for the default folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rule="$root/pedal/70-vyk-foot-control.rules"
default_dest="/etc/udev/rules.d"

dest="$default_dest"
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) uninstall=1 ;;
    --dest) dest="${2:?--dest needs a folder}"; shift ;;
    *) echo "Usage: install-udev-rule.sh [--uninstall] [--dest DIR]" >&2; exit 2 ;;
  esac
  shift
done

target="$dest/$(basename "$rule")"
# Runs a command as root only when the folder needs it.
as_owner() {
  if [ -w "$dest" ]; then "$@"; else sudo "$@"; fi
}

if [ "$uninstall" = 1 ]; then
  if [ -e "$target" ]; then as_owner rm -f -- "$target"; fi
  echo "removed $target"
else
  if [ ! -d "$dest" ]; then echo "install-udev-rule.sh: no folder $dest" >&2; exit 1; fi
  as_owner install -m 0644 -- "$rule" "$target"
  echo "installed $target"
fi

if [ "$dest" = "$default_dest" ]; then
  sudo udevadm control --reload-rules
  sudo udevadm trigger --subsystem-match=hidraw --action=change
  echo "udev reloaded: unplug and plug the foot control in again if it still cannot be read"
fi
