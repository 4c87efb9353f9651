#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need.
# Idempotent, needs no display, works as root or through sudo.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  libsdl2-dev libepoxy-dev libglm-dev libbullet-dev libassimp-dev libstb-dev
  libfreetype-dev libfontconfig-dev libopenal-dev libsndfile1-dev nlohmann-json3-dev
  libboost-dev libssl-dev libcurl4-openssl-dev libphysfs-dev libfmt-dev libgtest-dev
  fonts-dejavu-core fonts-roboto fonts-noto-color-emoji
  libgl1-mesa-dri libegl1 mesa-utils xvfb xauth ca-certificates
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "[setup] todos los paquetes ya están instalados"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "[setup] hace falta root o sudo" >&2; exit 1; }
  SUDO="sudo"
fi

echo "[setup] instalando: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
