#!/usr/bin/env bash
# scripts/install-udev-rule.sh into a temporary rules folder: the rule as shipped (hidraw, vendor 05f3,
# uaccess), readable by all; a second install changes nothing; --uninstall leaves the folder as it was,
# other rules kept; a missing folder and an unknown option are refused.
set -euo pipefail
script="$1/scripts/install-udev-rule.sh"
rule="$1/pedal/70-vyk-foot-control.rules"

dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
failures=0
check() { # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

echo 'SUBSYSTEM=="tty", MODE="0660"' >"$dest/60-other.rules"
bash "$script" --dest "$dest" >/dev/null
installed="$dest/70-vyk-foot-control.rules"
check "the rule is installed as shipped" cmp -s "$rule" "$installed"
check "readable by all" test "$(stat -c %a "$installed")" = 644
check "the rule tags the foot controls' hidraw nodes" \
  grep -qxF 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="05f3", TAG+="uaccess"' "$installed"
bash "$script" --dest "$dest" >/dev/null
check "a second install changes nothing" test "$(ls "$dest" | wc -l)" = 2

bash "$script" --dest "$dest" --uninstall >/dev/null
check "uninstall removes the rule" test ! -e "$installed"
check "other rules stay" test -s "$dest/60-other.rules"
bash "$script" --dest "$dest" --uninstall >/dev/null
check "uninstall without the rule succeeds" true

check "a missing folder is refused" bash -c "! bash '$script' --dest '$dest/none' 2>/dev/null"
check "an unknown option is refused" bash -c "! bash '$script' --bogus 2>/dev/null"
exit $((failures > 0))
