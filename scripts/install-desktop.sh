#!/usr/bin/env bash
# Desktop integration for the current user: a desktop entry that starts VykFrame with a "vyk://" link (or a
# shortcut file), a hidden entry that opens shortcut files (".vyk") with VykShortcutInterpreter, the shortcut
# file type (shared-mime-info, glob "*.vyk"), the suite's icon, the interpreter's registration of the type,
# and the two entries as the defaults of links and of shortcut files in mimeapps.list. --uninstall takes all
# of it away again.
#
#     bash scripts/install-desktop.sh [--program PATH] [--interpreter PATH] [--uninstall]
#
# PATH is the VykFrame to start (default: build/release/bin/VykFrame of this tree; build it with
# scripts/run.sh); the interpreter is the VykShortcutInterpreter beside it unless given. Writes below
# $XDG_DATA_HOME (~/.local/share), $XDG_CONFIG_HOME (~/.config) and the suite's registry only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

program="$root/build/release/bin/VykFrame"
interpreter=""
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) uninstall=1 ;;
    --program) program="${2:?--program needs a path}"; shift ;;
    --interpreter) interpreter="${2:?--interpreter needs a path}"; shift ;;
    *) echo "Usage: install-desktop.sh [--program PATH] [--interpreter PATH] [--uninstall]" >&2; exit 2 ;;
  esac
  shift
done
program="$(realpath -m "$program")"
interpreter="$(realpath -m "${interpreter:-$(dirname "$program")/VykShortcutInterpreter}")"

data="${XDG_DATA_HOME:-$HOME/.local/share}"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
entry_name="vyk-velm.desktop"
shortcut_entry_name="vyk-velm-shortcut.desktop"
mime_type="application/x-vyk-shortcut"
scheme_type="x-scheme-handler/vyk"
entry="$data/applications/$entry_name"
shortcut_entry="$data/applications/$shortcut_entry_name"
package="$data/mime/packages/vyk-velm.xml"
mimeapps="$config/mimeapps.list"
icon_sizes=(48 128)

# Sets (or with "remove" takes away) our entries as the defaults of their types in mimeapps.list: links go
# to the frame's entry, shortcut files to the interpreter's. A list left without any entry is deleted.
edit_mimeapps() {
  python3 - "$mimeapps" "$1" "$scheme_type=$entry_name" "$mime_type=$shortcut_entry_name" <<'PY'
import os, sys
path, action, *pairs = sys.argv[1:]
defaults = dict(pair.split("=", 1) for pair in pairs)
ours = set(defaults.values())
lines = open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []
out, section, placed = [], None, False
def our_defaults():
    return ["%s=%s" % (t, e) for t, e in defaults.items()]
for line in lines:
    stripped = line.strip()
    if stripped.startswith("[") and stripped.endswith("]"):
        if section == "[Default Applications]" and action == "set" and not placed:
            out += our_defaults()
            placed = True
        section = stripped
        out.append(line)
        continue
    key, _, value = stripped.partition("=")
    if section in ("[Default Applications]", "[Added Associations]") and key in defaults:
        kept = [v for v in value.split(";") if v and v not in ours]
        if section == "[Added Associations]" and kept:
            out.append("%s=%s;" % (key, ";".join(kept)))
        elif section == "[Default Applications]" and kept and action != "set":
            out.append("%s=%s" % (key, ";".join(kept)))
        continue
    out.append(line)
if action == "set" and not placed:
    if section != "[Default Applications]":
        if out and out[-1].strip():
            out.append("")
        out.append("[Default Applications]")
    out += our_defaults()
# Drop sections left empty.
cleaned, pending = [], []
for line in out:
    if line.strip().startswith("["):
        pending = [line]
    elif pending and not line.strip():
        continue
    elif pending:
        cleaned += pending + [line]
        pending = []
    else:
        cleaned.append(line)
if any(l.strip() and not l.strip().startswith("[") for l in cleaned):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(cleaned) + "\n")
elif os.path.exists(path):
    os.remove(path)
PY
}

# The program as the first word of an Exec line. A plain path stands as it is: xdg-open outside a desktop
# environment (xdg-utils 1.1.3) takes the Exec line's first word without reading quotes, so a quoted path
# fails there ("Permission denied"). A path with characters an Exec line must quote is quoted (valid, and
# read by gio and the desktops, but not by that xdg-open: said on stderr); one that would need escapes
# inside the quotes is refused.
exec_program() {
  local path="$1"
  case "$path" in
    *[\"\`\$\\%]* | *$'\n'*)
      echo "install-desktop: the program path holds a character an Exec line cannot carry: $path" >&2
      return 1 ;;
    *[[:space:]\'\>\<\~\|\&\;\*\?\#\(\)]*)
      echo "install-desktop: $path must be quoted in the desktop entry; xdg-open outside a desktop environment cannot start it" >&2
      printf '"%s"' "$path" ;;
    *) printf '%s' "$path" ;;
  esac
}

# Removes the folder and its empty parents up to (not including) the stop folder.
remove_empty_dirs() {
  local dir="$1" stop="$2"
  while [ "$dir" != "$stop" ] && [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ]; do
    rmdir "$dir"
    dir="$(dirname "$dir")"
  done
}

# The interpreter's registration of the type (its registry entries), done or undone when it is there.
register_interpreter() {
  if [ -x "$interpreter" ]; then
    "$interpreter" "$1" || echo "install-desktop: $interpreter $1 failed (status $?)" >&2
  fi
}

if [ "$uninstall" -eq 1 ]; then
  register_interpreter -unregserver
  rm -f "$entry" "$shortcut_entry" "$package"
  for size in "${icon_sizes[@]}"; do
    icon="$data/icons/hicolor/${size}x${size}/apps/vyk-velm.png"
    rm -f "$icon"
    remove_empty_dirs "$(dirname "$icon")" "$data"
  done
  edit_mimeapps remove
  if [ -d "$data/mime/packages" ] && [ -z "$(ls -A "$data/mime/packages")" ]; then
    # Nothing else defines types here: the database built from our package goes with it.
    rm -rf "$data/mime"
  elif [ -d "$data/mime" ]; then
    update-mime-database "$data/mime"
  fi
  if [ -d "$data/applications" ]; then
    update-desktop-database "$data/applications"
    if [ "$(ls -A "$data/applications")" = "mimeinfo.cache" ]; then rm -f "$data/applications/mimeinfo.cache"; fi
    remove_empty_dirs "$data/applications" "$data"
  fi
  remove_empty_dirs "$data" "$(dirname "$data")"
  echo "install-desktop: removed"
  exit 0
fi

for needed in "$program" "$interpreter"; do
  if [ ! -x "$needed" ]; then
    echo "install-desktop: $needed is not there; build it first (bash scripts/run.sh)" >&2
    exit 1
  fi
done
frame_exec="$(exec_program "$program")"
interpreter_exec="$(exec_program "$interpreter")"

mkdir -p "$data/applications" "$data/mime/packages"
for size in "${icon_sizes[@]}"; do
  install -D -m 644 "$root/tools/desktop/art/vyk-velm-$size.png" "$data/icons/hicolor/${size}x${size}/apps/vyk-velm.png"
done

cat >"$package" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="$mime_type">
    <comment>VYK Velm audio shortcut</comment>
    <icon name="vyk-velm"/>
    <glob pattern="*.vyk"/>
  </mime-type>
</mime-info>
XML

cat >"$entry" <<DESKTOP
[Desktop Entry]
Type=Application
Name=VYK Velm
GenericName=Recorded Audio Player
Comment=Find, play and copy recorded audio
Exec=$frame_exec %u
Icon=vyk-velm
Terminal=false
Categories=AudioVideo;Audio;Player;
MimeType=$mime_type;$scheme_type;
StartupNotify=true
DESKTOP

cat >"$shortcut_entry" <<DESKTOP
[Desktop Entry]
Type=Application
Name=VYK Velm Shortcut
Comment=Open an audio shortcut in VYK Velm
Exec=$interpreter_exec %f
Icon=vyk-velm
Terminal=false
NoDisplay=true
MimeType=$mime_type;
DESKTOP
chmod 644 "$entry" "$shortcut_entry" "$package"
desktop-file-validate "$entry"
desktop-file-validate "$shortcut_entry"

update-mime-database "$data/mime"
update-desktop-database "$data/applications"
edit_mimeapps set
register_interpreter -regserver
# Outside a desktop environment xdg-open asks xdg-mime for a file's type, which reads the MIME database only
# through "mimetype"; without it a shortcut is taken for text.
if ! command -v mimetype >/dev/null 2>&1; then
  echo "install-desktop: without \"mimetype\" (Debian: libfile-mimeinfo-perl) xdg-open outside a desktop environment takes *.vyk files for text" >&2
fi
echo "install-desktop: $shortcut_entry opens *.vyk files with $interpreter, $entry vyk:// links with $program"
