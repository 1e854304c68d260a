#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, as root.
# Nothing happens when every package is already present.
set -euo pipefail

PACKAGES=(
  # build, and the tools the scripts call: the layer check (python3), run.sh's
  # manifest fetch (curl), the secret-store test's session bus (dbus-daemon)
  cmake g++ make ninja-build ccache pkg-config git mold python3 curl
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools qtwebengine5-dev qtdeclarative5-dev libqt5webchannel5-dev
  libqt5websockets5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  libqt5svg5 qt5keychain-dev
  # cameras for Qt Multimedia (the real-time layer's preview)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # the second player engine's back end: H.264 and AAC (libav plugins), and the
  # H.264 parser that a live lesson's FLV stream needs (bad plugins)
  gstreamer1.0-libav gstreamer1.0-plugins-bad
  # the desktop secret store the login window keeps its password in (a test runs one)
  libsecret-1-0 gnome-keyring dbus-daemon
  # logging, media, archives
  libeasyloggingpp-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libsdl2-dev libsoundtouch-dev libminizip-dev zlib1g-dev
  libx11-dev libxxf86vm-dev
  # system volumes (ALSA simple mixer)
  libasound2-dev
  # the desktop opener behind "打开资料" and the other open-with-the-desktop calls
  xdg-utils
  # tests: headless display, CJK fonts, media and archive fixtures
  xvfb xauth fonts-noto-cjk ffmpeg zip unzip openssl ca-certificates
)

# The fuzz targets (tests/fuzz/run.sh) need clang and libFuzzer; only then.
if [ "${KAVOLO_FUZZ_DEPS:-}" = "1" ]; then
  PACKAGES+=(clang libclang-rt-14-dev libfuzzer-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
