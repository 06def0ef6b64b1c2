#!/bin/sh
# Makes the encoded audio of the seek tests' days from a signal this script generates itself: a gliding
# tone with bursts of a warbling high tone, cut by short silences each second (the encoders bank bits in the
# silences and spend them on the attacks, so layer III frames take main data from the frames before them).
# The second channel of stereo files carries a tone of its own. Needs ffmpeg, lame, twolame and python3
# (Debian). Run from anywhere; the outputs are committed, the intermediate WAV files are not kept.
#
#   mp2_48k_mono_64k.mp2, mp2_44k_stereo_192k.mp2    MPEG-1 layer II (44.1 kHz frames vary by a padding byte)
#   mp3_44k_mono_64k.mp3, mp3_48k_joint_128k.mp3     MPEG-1 layer III, constant rate, bit reservoir in use
#   mp3_24k_mono_32k.mp3                             MPEG-2 layer III (576 samples a frame)
#   mp2_44k_stereo_128k.mp2, mp3_44k_joint_128k.mp3  44.1 kHz at 128 kbit/s: frames of 417 bytes and padded
#                                                    ones of 418, the file's last frame a padded one
#   aac_22k_mono_32k.aac, aac_22k_stereo_64k.aac     AAC-LC in ADTS at 22 050 Hz with the MPEG-2 identifier,
#                                                    without noise substitution (its noise comes from the
#                                                    decoder's own generator, which a seek starts afresh)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
secs=3

# gen RATE CHANNELS OUT.wav
gen() {
    rate=$1 ch=$2 out=$3
    glide="0.35*sin(2*PI*(220*t+300*t*t))"
    burst="0.3*gt(sin(2*PI*1.3*t),0.5)*sin(2*PI*($rate/8)*t*(1+0.2*sin(2*PI*6*t)))"
    gate="gt(mod(t,1),0.2)"
    left="($glide+$burst)*$gate"
    if [ "$ch" = 1 ]; then expr="$left"; else expr="$left|0.3*sin(2*PI*(660*t+40*sin(2*PI*3*t)))*$gate"; fi
    # Commas inside the expression are escaped from the filter graph.
    expr=$(printf '%s' "$expr" | sed 's/,/\\,/g')
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=$expr:s=$rate:d=$secs" -c:a pcm_s16le "$out"
}

# AAC-LC in ADTS; the encoder writes the MPEG-4 identifier (FF F1), the store holds MPEG-2 frames (FF F9).
aac() {
    ffmpeg -hide_banner -loglevel error -y -i "$1" -c:a aac -profile:a aac_low -aac_pns 0 -b:a "$2" -f adts "$tmp/a.aac"
    python3 - "$tmp/a.aac" "$3" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
pos = 0
while pos + 7 <= len(data):
    assert data[pos] == 0xFF and data[pos + 1] & 0xF6 == 0xF0, pos
    data[pos + 1] |= 0x08
    pos += ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5)
assert pos == len(data)
open(sys.argv[2], 'wb').write(data)
PY
}

gen 48000 1 "$tmp/m48.wav"
gen 44100 1 "$tmp/m44.wav"
gen 44100 2 "$tmp/s44.wav"
gen 48000 2 "$tmp/s48.wav"
gen 24000 1 "$tmp/m24.wav"
gen 22050 1 "$tmp/m22.wav"
gen 22050 2 "$tmp/s22.wav"

twolame --quiet -b 64 -m m "$tmp/m48.wav" "$here/mp2_48k_mono_64k.mp2"
twolame --quiet -b 192 -m s "$tmp/s44.wav" "$here/mp2_44k_stereo_192k.mp2"
lame --quiet -t --noreplaygain -b 64 --cbr -m m "$tmp/m44.wav" "$here/mp3_44k_mono_64k.mp3"
lame --quiet -t --noreplaygain -b 128 --cbr -m j "$tmp/s48.wav" "$here/mp3_48k_joint_128k.mp3"
lame --quiet -t --noreplaygain -b 32 --cbr -m m --resample 24 "$tmp/m24.wav" "$here/mp3_24k_mono_32k.mp3"
twolame --quiet -d -b 128 -m j "$tmp/s44.wav" "$here/mp2_44k_stereo_128k.mp2"
lame --quiet -t --noreplaygain -b 128 --cbr -m j "$tmp/s44.wav" "$here/mp3_44k_joint_128k.mp3"
aac "$tmp/m22.wav" 32k "$here/aac_22k_mono_32k.aac"
aac "$tmp/s22.wav" 64k "$here/aac_22k_stereo_64k.aac"
