#!/usr/bin/env bash
# Tells whether this machine can play sound: exits 0 when it has an ALSA card
# with a playback device or a sound server (PulseAudio or PipeWire), and 1 when
# it has neither, printing why. run.sh then gives the client SDL's dummy audio
# output, so lessons play (silently) where opening a sound device would fail.
#
# Where it looks can be moved for a test: KAVOLO_SND_DIR (default /dev/snd) and
# KAVOLO_ASOUND_CARDS (default /proc/asound/cards); the sound server is looked
# for in $XDG_RUNTIME_DIR, $PULSE_SERVER and by `pactl info`.
set -uo pipefail
snd_dir=${KAVOLO_SND_DIR:-/dev/snd}
cards=${KAVOLO_ASOUND_CARDS:-/proc/asound/cards}

# An ALSA card counts when the kernel lists it and this user can open one of
# its playback devices (a container may see the host's card list without the
# devices, and a user outside the audio group cannot open them).
alsa_card() {
  [ -r "$cards" ] && grep -qE '^ *[0-9]+ \[' "$cards" || return 1
  local device
  for device in "$snd_dir"/pcmC*D*p; do
    [ -w "$device" ] && return 0
  done
  return 1
}

sound_server() {
  [ -n "${PULSE_SERVER:-}" ] && return 0
  if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && return 0
    [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && return 0
  fi
  command -v pactl > /dev/null && timeout 5 pactl info > /dev/null 2>&1
}

alsa_card && exit 0
sound_server && exit 0
if [ -r "$cards" ] && grep -qE '^ *[0-9]+ \[' "$cards"; then
  why="no playback device of the sound card that this user can open in $snd_dir"
else
  why="no ALSA sound card"
fi
echo "$why, and no PulseAudio or PipeWire server"
exit 1
