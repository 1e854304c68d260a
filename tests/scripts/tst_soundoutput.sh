#!/usr/bin/env bash
# scripts/sound-output.sh on made-up machines: an ALSA card counts only with its
# playback device, a PulseAudio or PipeWire socket or a sound server that answers
# `pactl info` counts, and a machine with none of them is told apart and why.
#   tst_soundoutput.sh <project root> <work folder>
set -euo pipefail
check=$1/scripts/sound-output.sh
work=$2
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*"; exit 1; }

# machine <name> <cards: none|listed|empty> <playback device: yes|no>
#         <socket: none|pulse/native|pipewire-0> <pactl info: ok|fails>
# Sets up the machine's folders and runs the check there: prints its exit
# status and what it said.
machine() {
  local dir=$work/$1
  mkdir -p "$dir/snd" "$dir/run" "$dir/bin"
  case $2 in
    listed) printf ' 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 33\n' > "$dir/cards" ;;
    empty) printf -- '--- no soundcards ---\n' > "$dir/cards" ;;
  esac
  [ "$3" = yes ] && touch "$dir/snd/pcmC0D0p"
  touch "$dir/snd/pcmC0D0c" "$dir/snd/controlC0"  # capture and control only: no output
  if [ "$4" != none ]; then
    mkdir -p "$(dirname "$dir/run/$4")"
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/run/$4"
  fi
  printf '#!/bin/sh\nexit %s\n' "$([ "$5" = ok ] && echo 0 || echo 1)" > "$dir/bin/pactl"
  chmod +x "$dir/bin/pactl"
  local status=0
  env -u PULSE_SERVER KAVOLO_SND_DIR="$dir/snd" KAVOLO_ASOUND_CARDS="$dir/cards" \
    XDG_RUNTIME_DIR="$dir/run" PATH="$dir/bin:$PATH" "$check" > "$dir/said.txt" || status=$?
  echo "$status $(cat "$dir/said.txt")"
}

# name | cards | playback device | socket | pactl info | expected status and words
while IFS='|' read -r name cards device socket pactl expected; do
  [ -z "$name" ] && continue
  got=$(machine "$name" "$cards" "$device" "$socket" "$pactl")
  expected=${expected//WORK/$work}
  [ "$got" = "$expected" ] || fail "$name: expected \"$expected\", got \"$got\""
done <<'CASES'
bare|none|no|none|fails|1 no ALSA sound card, and no PulseAudio or PipeWire server
nocards|empty|yes|none|fails|1 no ALSA sound card, and no PulseAudio or PipeWire server
card|listed|yes|none|fails|0 
cardnodevice|listed|no|none|fails|1 no playback device of the sound card that this user can open in WORK/cardnodevice/snd, and no PulseAudio or PipeWire server
pulse|none|no|pulse/native|fails|0 
pipewire|none|no|pipewire-0|fails|0 
pactl|none|no|none|ok|0 
CASES
echo "PASS"
