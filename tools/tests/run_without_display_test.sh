#!/usr/bin/env bash
# The run command without a display says so at once, before it installs or builds anything.
#
#     run_without_display_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_dir/scripts/run.sh" "$work/scripts/run.sh"
# Any step after the check leaves its mark.
printf '#!/usr/bin/env bash\ntouch "%s/installed"\n' "$work" >"$work/scripts/install-deps.sh"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$work/scripts/run.sh" >"$work/out" 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit status $status, not 1" >&2
  cat "$work/out" >&2
  exit 1
fi
if ! grep -q "run: no display" "$work/out"; then
  echo "FAIL: no word of the missing display:" >&2
  cat "$work/out" >&2
  exit 1
fi
if [ -e "$work/installed" ]; then
  echo "FAIL: the dependencies step ran before the display check" >&2
  exit 1
fi
echo "ok"
