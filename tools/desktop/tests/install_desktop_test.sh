#!/usr/bin/env bash
# scripts/install-desktop.sh in temporary XDG folders and a registry of its own: valid desktop entries (the
# frame's for vyk:// links, the interpreter's hidden one for shortcut files), "*.vyk" mapped to the shortcut
# type in the built MIME database, each entry the default of its type (as xdg-mime reads it), the
# interpreter's registration, a foreign default kept, a second install changing nothing, xdg-open outside a
# desktop environment starting the right program with a link and with a shortcut file, and nothing of ours
# left after --uninstall.
set -euo pipefail
script="$1/scripts/install-desktop.sh"
program="$2"
interpreter="$3"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_DATA_DIRS="$home/data"
export VYK_REGISTRY_DIR="$home/registry"
# No desktop environment: xdg-open takes its generic way (xdg-mime and the desktop entries).
export XDG_CURRENT_DESKTOP="" DESKTOP_SESSION="" DISPLAY=":99" BROWSER=""
unset GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION WAYLAND_DISPLAY
failures=0
check() { # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

bash "$script" --program "$program" --interpreter "$interpreter"
entry="$XDG_DATA_HOME/applications/vyk-velm.desktop"
shortcut_entry="$XDG_DATA_HOME/applications/vyk-velm-shortcut.desktop"
check "the entries validate" desktop-file-validate "$entry" "$shortcut_entry"
check "the frame's entry starts it with the link or file" grep -qxF "Exec=$(realpath "$program") %u" "$entry"
check "the frame's entry handles both types" \
  grep -qxF "MimeType=application/x-vyk-shortcut;x-scheme-handler/vyk;" "$entry"
check "the interpreter's entry starts it with the file" grep -qxF "Exec=$(realpath "$interpreter") %f" "$shortcut_entry"
check "the interpreter's entry handles shortcut files only" \
  grep -qxF "MimeType=application/x-vyk-shortcut;" "$shortcut_entry"
check "the interpreter's entry stays out of menus" grep -qxF "NoDisplay=true" "$shortcut_entry"
check "the icon is there" test -s "$XDG_DATA_HOME/icons/hicolor/128x128/apps/vyk-velm.png"
check "*.vyk is the shortcut type in the built database" \
  grep -qE '^[0-9]+:application/x-vyk-shortcut:\*\.vyk$' "$XDG_DATA_HOME/mime/globs2"
check "the database has its cache" test -s "$XDG_DATA_HOME/mime/mime.cache"
check "the desktop database lists the entries" grep -q 'x-scheme-handler/vyk=.*vyk-velm.desktop' \
  "$XDG_DATA_HOME/applications/mimeinfo.cache"
check "default for shortcut files" \
  test "$(xdg-mime query default application/x-vyk-shortcut)" = vyk-velm-shortcut.desktop
check "default for vyk links" test "$(xdg-mime query default x-scheme-handler/vyk)" = vyk-velm.desktop
check "the interpreter registered the file type" grep -q 'VYK_auto_file' "$VYK_REGISTRY_DIR/machine.hive"

# Someone else's defaults stay; a second install changes nothing.
printf '[Default Applications]\ntext/plain=editor.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list.other"
cat "$XDG_CONFIG_HOME/mimeapps.list" >>"$XDG_CONFIG_HOME/mimeapps.list.other"
mv "$XDG_CONFIG_HOME/mimeapps.list.other" "$XDG_CONFIG_HOME/mimeapps.list"
bash "$script" --program "$program" --interpreter "$interpreter" >/dev/null
check "one default line per type" test "$(grep -c 'vyk-velm' "$XDG_CONFIG_HOME/mimeapps.list")" = 2

bash "$script" --uninstall --program "$program" --interpreter "$interpreter"
check "the foreign default stays" grep -qxF "text/plain=editor.desktop" "$XDG_CONFIG_HOME/mimeapps.list"
check "no default of ours left" bash -c "! grep -q vyk-velm '$XDG_CONFIG_HOME/mimeapps.list'"
check "the interpreter unregistered the file type" bash -c "! grep -q 'VYK_auto_file' '$VYK_REGISTRY_DIR/machine.hive'"
rm -rf "$XDG_CONFIG_HOME/mimeapps.list" "$VYK_REGISTRY_DIR"
left="$(cd "$home" && find . -mindepth 1 ! -path ./config)"
check "nothing else left after uninstall" test -z "$left"
[ -z "$left" ] || echo "$left"

# xdg-open as browsers and file managers call it, with programs that note how they were started.
check "xdg-open reads file types from the MIME database (mimetype, libfile-mimeinfo-perl)" \
  command -v mimetype
stubs="$home/stubs"
mkdir -p "$stubs"
for name in VykFrame VykShortcutInterpreter; do
  printf '#!/bin/sh\nprintf "%%s %%s\\n" "%s" "$*" >>"%s/started"\n' "$name" "$home" >"$stubs/$name"
  chmod +x "$stubs/$name"
done
bash "$script" --program "$stubs/VykFrame" >/dev/null
rm -f "$home/started" # the stand-in interpreter's registration
printf '[Audio]\nLocation=North Gate\n' >"$home/day.vyk"
xdg-open 'vyk://?location=North%20Gate' || true
xdg-open "$home/day.vyk" || true
check "xdg-open gives a link to VykFrame and a shortcut to the interpreter" \
  test "$(cat "$home/started" 2>/dev/null)" = "$(printf 'VykFrame vyk://?location=North%%20Gate\nVykShortcutInterpreter %s' "$home/day.vyk")"
[ -f "$home/started" ] && cat "$home/started"
bash "$script" --uninstall --program "$stubs/VykFrame" >/dev/null

# A path with a blank is quoted (read by the desktops, not by the generic xdg-open: said on stderr).
mkdir -p "$home/a b"
cp "$stubs/VykFrame" "$stubs/VykShortcutInterpreter" "$home/a b/"
warnings="$(bash "$script" --program "$home/a b/VykFrame" 2>&1 >/dev/null)"
check "a path with a blank is quoted" grep -qxF "Exec=\"$home/a b/VykFrame\" %u" "$entry"
check "and that is said" grep -q 'must be quoted' <<<"$warnings"
check "the quoted entries validate" desktop-file-validate "$entry" "$shortcut_entry"
bash "$script" --uninstall --program "$home/a b/VykFrame" >/dev/null

check "a path an Exec line cannot carry is refused" bash -c "! bash '$script' --program '$home/a\$b' 2>/dev/null"
exit $((failures > 0))
