#!/usr/bin/env bash
# Installs the Debian packages that building and testing the suite need.
# Idempotent and non-interactive; refreshes the package lists only when something is missing.
set -euo pipefail

packages=(
  build-essential binutils cmake ninja-build ccache pkg-config clang lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmpg123-dev libfaad-dev libasound2-dev libhidapi-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-dev libfontconfig-dev
  xvfb xauth xdotool dbus-daemon x11-utils x11-xserver-utils openbox
  desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl
  python3 python3-pyftpdlib vsftpd curl lftp
  fonts-liberation2 fonts-dejavu-core
  ffmpeg lame twolame
  clang-format
  xorriso
  libclang-rt-14-dev
)

# One query for all (one per package took seconds on a busy machine, and the run command asks every time).
declare -A installed=()
while read -r status name; do
  [ "$status" = ii ] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The tests start vsftpd themselves, one process per connection: the system service the package brings is not
# used, so one installed here is stopped and disabled.
if printf '%s\n' "${missing[@]}" | grep -qx vsftpd && command -v systemctl >/dev/null; then
  $SUDO systemctl disable --now vsftpd >/dev/null 2>&1 || true
fi
