#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and exits with the command's status. The server picks a free
# display itself (-displayfd, on an abstract socket that no other server can take over), so commands started at the
# same time never share one display or lose theirs to another server, as with `xvfb-run -a`'s lock-file guess.
# Usage: xvfb_run.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENT...]
set -euo pipefail
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_args=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENT...]" >&2
  exit 2
fi

dir=$(mktemp -d)
xvfb=
finish() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap finish EXIT

# The server writes its display number to the pipe once it accepts connections; if it fails, the pipe closes
# empty and its log says why.
mkfifo "$dir/display"
# shellcheck disable=SC2086 # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" >"$dir/log" 2>&1 &
xvfb=$!
display=
read -r -t 120 display <"$dir/display" || true
if [ -z "$display" ]; then
  echo "xvfb_run.sh: the virtual X server did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi

unset XAUTHORITY
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
