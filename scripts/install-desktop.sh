#!/usr/bin/env bash
# Desktop integration for the current user: a desktop entry that starts VykFrame with a shortcut file (".vyk")
# or a "vyk://" link, the shortcut file type (shared-mime-info, glob "*.vyk"), the suite's icon, and the entry
# as the default handler of both in mimeapps.list. --uninstall takes all of it away again.
#
#     bash scripts/install-desktop.sh [--program PATH] [--uninstall]
#
# PATH is the VykFrame to start (default: build/release/bin/VykFrame of this tree; build it with
# scripts/run.sh). Writes below $XDG_DATA_HOME (~/.local/share) and $XDG_CONFIG_HOME (~/.config) only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

program="$root/build/release/bin/VykFrame"
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --uninstall) uninstall=1 ;;
    --program) program="${2:?--program needs a path}"; shift ;;
    *) echo "Usage: install-desktop.sh [--program PATH] [--uninstall]" >&2; exit 2 ;;
  esac
  shift
done

data="${XDG_DATA_HOME:-$HOME/.local/share}"
config="${XDG_CONFIG_HOME:-$HOME/.config}"
entry_name="vyk-velm.desktop"
mime_type="application/x-vyk-shortcut"
scheme_type="x-scheme-handler/vyk"
entry="$data/applications/$entry_name"
package="$data/mime/packages/vyk-velm.xml"
mimeapps="$config/mimeapps.list"
icon_sizes=(48 128)

# Sets (or with "remove" takes away) our entry as the default of both types in mimeapps.list; a list left
# without any entry is deleted.
edit_mimeapps() {
  python3 - "$mimeapps" "$1" "$entry_name" "$mime_type" "$scheme_type" <<'PY'
import os, sys
path, action, entry, *types = sys.argv[1:]
lines = open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []
out, section, placed = [], None, False
for line in lines:
    stripped = line.strip()
    if stripped.startswith("[") and stripped.endswith("]"):
        if section == "[Default Applications]" and action == "set" and not placed:
            out += ["%s=%s" % (t, entry) for t in types]
            placed = True
        section = stripped
        out.append(line)
        continue
    key, _, value = stripped.partition("=")
    if section in ("[Default Applications]", "[Added Associations]") and key in types:
        kept = [v for v in value.split(";") if v and v != entry]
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
    out += ["%s=%s" % (t, entry) for t in types]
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

# Removes the folder and its empty parents up to (not including) the stop folder.
remove_empty_dirs() {
  local dir="$1" stop="$2"
  while [ "$dir" != "$stop" ] && [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ]; do
    rmdir "$dir"
    dir="$(dirname "$dir")"
  done
}

if [ "$uninstall" -eq 1 ]; then
  rm -f "$entry" "$package"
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

program="$(realpath -m "$program")"
if [ ! -x "$program" ]; then
  echo "install-desktop: $program is not there; build it first (bash scripts/run.sh)" >&2
  exit 1
fi
# An Exec value quotes the path; a path needing escapes inside the quotes is refused rather than mangled.
case "$program" in
  *[\"\`\$\\]* | *$'\n'*) echo "install-desktop: the program path holds a character an Exec line cannot carry: $program" >&2; exit 1 ;;
esac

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
Exec="$program" %u
Icon=vyk-velm
Terminal=false
Categories=AudioVideo;Audio;Player;
MimeType=$mime_type;$scheme_type;
StartupNotify=true
DESKTOP
chmod 644 "$entry" "$package"
desktop-file-validate "$entry"

update-mime-database "$data/mime"
update-desktop-database "$data/applications"
edit_mimeapps set
echo "install-desktop: $entry opens *.vyk files and vyk:// links with $program"
