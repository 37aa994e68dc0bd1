#!/usr/bin/env bash
# Dump mode against its targets, ratios taken in one run on one machine:
#   1. wtcore --dump X.xml.bz2 --jsonl /dev/null against bzip2 -dc X.xml.bz2 > /dev/null;
#   2. the same dump as multistream with its index, on 8 threads, against bzip2 -dc;
#   3. peak resident memory on one, ten and a hundred copies of the corpus.
# Usage: bench/dump.sh [COPIES] (default 60 copies of the corpus for the timings). Each time is the
# best of 3 runs. Needs a release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-60}
tool=build/release/tools/wtcore/wtcore
corpus=$(scripts/articles.sh --real dump-bench)
articles=()
[ -n "$corpus" ] && articles=(--articles "$corpus")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make() { /usr/bin/python3 tests/dump/make_dump.py "$@" 2>/dev/null; }
make "$work/big.xml" "${articles[@]}" --copies "$copies" --multistream 100
bzip2 -k -9 "$work/big.xml"
make "$work/one.xml" "${articles[@]}" --copies 1 --bz2
make "$work/ten.xml" "${articles[@]}" --copies 10 --bz2
make "$work/hundred.xml" "${articles[@]}" --copies 100 --bz2

best() {  # best wall time of 3 runs of "$@", in seconds
  local best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
  done
  echo "$best"
}
peak_kb() { /usr/bin/python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
xml_mb=$(stat -c %s "$work/big.xml" | awk '{printf "%.1f", $1 / 1e6}')
bz_mb=$(stat -c %s "$work/big.xml.bz2" | awk '{printf "%.1f", $1 / 1e6}')
echo "dump: $copies copies of the corpus, $xml_mb MB of XML, $bz_mb MB as bzip2 ($(nproc) CPUs)"

t_bzip2=$(best bzip2 -dc "$work/big.xml.bz2")
t_tool=$(best "$tool" --dump "$work/big.xml.bz2" --jsonl /dev/null -q)
# Eight cores exactly, when the machine has them: the readers, decompressors and converters share them.
pin=()
[ "$(nproc)" -ge 8 ] && command -v taskset >/dev/null && pin=(taskset -c 0-7)
t_multi=$(best "${pin[@]}" "$tool" --dump "$work/big-multistream.xml.bz2" --index "$work/big-multistream-index.txt" -j 8 --jsonl /dev/null -q)
t_plain=$(best "$tool" --dump "$work/big.xml" --jsonl /dev/null -q)
awk -v b="$t_bzip2" -v t="$t_tool" -v m="$t_multi" -v p="$t_plain" 'BEGIN {
  printf "bzip2 -dc                          %.3f s\n", b
  printf "wtcore --dump .bz2 --jsonl         %.3f s  %.2fx the time of bzip2 -dc (target: at most 1.2x)\n", t, t / b
  printf "wtcore --dump multistream -j 8 (on 8 cores) %.3f s  %.2fx faster than bzip2 -dc (target: at least 4x)\n", m, b / m
  printf "wtcore --dump plain XML            %.3f s\n", p
}'

one=$(peak_kb "$tool" --dump "$work/one.xml.bz2" --jsonl /dev/null -q)
ten=$(peak_kb "$tool" --dump "$work/ten.xml.bz2" --jsonl /dev/null -q)
hundred=$(peak_kb "$tool" --dump "$work/hundred.xml.bz2" --jsonl /dev/null -q)
awk -v a="$one" -v b="$ten" -v c="$hundred" 'BEGIN {
  printf "peak memory: 1x corpus %.1f MB, 10x %.1f MB, 100x %.1f MB; 10x/1x %.2f, 100x/10x %.2f\n", a / 1024, b / 1024, c / 1024, b / a, c / b }'
