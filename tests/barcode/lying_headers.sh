#!/usr/bin/env bash
# Image headers that claim more than their files hold are refused before the
# image is allocated: each case must fail with its message and stay far below
# the size its header claims (peak resident size under 300 MB where the lie
# would need 1.6 GB). A real, highly compressed 1-bit PNG is still read.
set -euo pipefail
export LC_ALL=C
tool=${1:?barcode-read}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf 'P5\n40000 40000\n255\n' >"$dir/grey.pgm"
head -c 1000 /dev/zero >>"$dir/grey.pgm"
printf 'P4\n# comment\n40000 40000\n' >"$dir/bits.pbm"
head -c 1000 /dev/zero >>"$dir/bits.pbm"
# 16 bytes claiming one row of 2^31-1 bits; 19 bytes claiming 46340 x 46340.
printf 'P4\n2147483647 1\n' >"$dir/wide.pbm"
printf 'P5\n46340 46340\n255\n' >"$dir/square.pgm"
# A PNG of one grey row, its height then patched to 40000 (the header's CRC
# is made to fit, so only the claimed size lies).
python3 - "$dir/tall.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 40000, 40000, 8, 0, 0, 0, 0)
idat = zlib.compress(b'\0' + b'\x80' * 40000)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) +
                              chunk(b'IEND', b''))
# About a hundred bytes claiming 46340 x 46340 grey pixels.
ihdr = struct.pack('>IIBBBBB', 46340, 46340, 8, 0, 0, 0, 0)
open(sys.argv[1].replace('tall', 'square'), 'wb').write(
    b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(b'\0' * 64)) +
    chunk(b'IEND', b''))
PY

fail=0
while read -r name message; do
  set +e
  /usr/bin/time -f %M -o "$dir/rss" "$tool" "$dir/$name" >"$dir/out" 2>"$dir/err"
  status=$?
  set -e
  rss=$(tail -1 "$dir/rss")
  if [[ $status -ne 2 ]] || ! grep -qF "$message" "$dir/err" || ((rss > 300000)); then
    echo "FAIL $name: status $status, peak ${rss} KB, said: $(cat "$dir/err")"
    fail=1
  fi
done <<'CASES'
grey.pgm PGM file ends early
bits.pbm PBM file ends early
wide.pbm PBM file ends early
square.pgm PGM file ends early
tall.png PNG file is too short for its size
square.png PNG file is too short for its size
CASES

# 8000 x 8000 white bits at zlib's best compress about 500 times: still read.
python3 - "$dir/white.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 8000, 8000, 1, 0, 0, 0, 0)
idat = zlib.compress((b'\0' + b'\xff' * 1000) * 8000, 9)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) +
                              chunk(b'IEND', b''))
PY
set +e
"$tool" "$dir/white.png" >"$dir/out" 2>"$dir/err"
set -e
if grep -q "too short\|ends early\|damaged" "$dir/err"; then
  echo "FAIL white.png refused: $(cat "$dir/err")"
  fail=1
fi
exit $fail
