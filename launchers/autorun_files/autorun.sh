#!/bin/sh
# Run from the root of a disc of recorded audio (the desktop asks the user first): VykAutorun beside this
# script starts the installed VYK Velm or shows the disc's page; when it cannot run here, the page opens with
# the desktop's handler.
here="$(cd "$(dirname "$0")" && pwd)"
if ! "$here/VykAutorun"; then
  exec xdg-open "$here/VYKAutorun.htm"
fi
