#!/bin/sh
# Makes the wave files of the wave-format tests as another tool writes them: one tenth of a second of a
# 440 Hz tone at 8000 Hz, mono, generated here as 16-bit samples and stored in each sample format. The tool
# writes every format beyond 16 bits in the extensible form (tag 0xFFFE with a PCM or float sub-format, a
# 40-byte "fmt " chunk) and a "fact" chunk before the data of float. Needs ffmpeg (Debian); -bitexact keeps
# the tool's name out of the files. Run from anywhere; the outputs are committed.
#
#   tone_s16.wav   16-bit PCM, plain: the samples every other file holds
#   tone_s24.wav   24-bit PCM, extensible
#   tone_s32.wav   32-bit PCM, extensible
#   tone_f32.wav   32-bit IEEE float, extensible
#   tone_f64.wav   64-bit IEEE float, extensible
set -eu

here=$(cd "$(dirname "$0")" && pwd)
for format in s16 s24 s32 f32 f64; do
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.1 \
        -bitexact -c:a "pcm_${format}le" "$here/tone_${format}.wav"
done
