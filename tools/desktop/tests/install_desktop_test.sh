#!/usr/bin/env bash
# scripts/install-desktop.sh in temporary XDG folders: a valid desktop entry, "*.vyk" mapped to the shortcut
# type in the built MIME database, the entry as default handler of the type and of vyk:// links (as xdg-mime
# reads it), a foreign default kept, a second install changing nothing, and nothing of ours left after
# --uninstall.
set -euo pipefail
script="$1/scripts/install-desktop.sh"
program="$2"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_DATA_DIRS="$home/data"
export XDG_CURRENT_DESKTOP="" DESKTOP_SESSION=""
failures=0
check() { # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

bash "$script" --program "$program"
entry="$XDG_DATA_HOME/applications/vyk-velm.desktop"
check "the entry validates" desktop-file-validate "$entry"
check "the entry starts the program with the link or file" grep -qxF "Exec=\"$(realpath "$program")\" %u" "$entry"
check "the entry handles both types" grep -qxF "MimeType=application/x-vyk-shortcut;x-scheme-handler/vyk;" "$entry"
check "the icon is there" test -s "$XDG_DATA_HOME/icons/hicolor/128x128/apps/vyk-velm.png"
check "*.vyk is the shortcut type in the built database" \
  grep -qE '^[0-9]+:application/x-vyk-shortcut:\*\.vyk$' "$XDG_DATA_HOME/mime/globs2"
check "the database has its cache" test -s "$XDG_DATA_HOME/mime/mime.cache"
check "the desktop database lists the entry" grep -q 'x-scheme-handler/vyk=.*vyk-velm.desktop' \
  "$XDG_DATA_HOME/applications/mimeinfo.cache"
check "default for shortcut files" test "$(xdg-mime query default application/x-vyk-shortcut)" = vyk-velm.desktop
check "default for vyk links" test "$(xdg-mime query default x-scheme-handler/vyk)" = vyk-velm.desktop

# Someone else's defaults stay; a second install changes nothing.
printf '[Default Applications]\ntext/plain=editor.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list.other"
cat "$XDG_CONFIG_HOME/mimeapps.list" >>"$XDG_CONFIG_HOME/mimeapps.list.other"
mv "$XDG_CONFIG_HOME/mimeapps.list.other" "$XDG_CONFIG_HOME/mimeapps.list"
bash "$script" --program "$program" >/dev/null
check "one default line per type" test "$(grep -c 'vyk-velm.desktop' "$XDG_CONFIG_HOME/mimeapps.list")" = 2

bash "$script" --uninstall
check "the foreign default stays" grep -qxF "text/plain=editor.desktop" "$XDG_CONFIG_HOME/mimeapps.list"
check "no default of ours left" bash -c "! grep -q vyk-velm '$XDG_CONFIG_HOME/mimeapps.list'"
rm "$XDG_CONFIG_HOME/mimeapps.list"
left="$(cd "$home" && find . -mindepth 1 ! -path ./config)"
check "nothing else left after uninstall" test -z "$left"
[ -z "$left" ] || echo "$left"

check "a path an Exec line cannot carry is refused" bash -c "! bash '$script' --program '$home/a\$b' 2>/dev/null"
exit $((failures > 0))
