#!/usr/bin/env bash
# bench/compare.sh BASE_COMMIT [options]: builds pipeline_bench of BASE_COMMIT beside the one of
# this tree and runs the two alternately, printing per configuration the ratio of this tree's
# frame time to the base's. These machines are shared and noisy: a time from one run means little,
# a ratio of runs made side by side means more, and the median ratio over several rounds most.
#
#   --threads "2 8"                         LP_NUM_THREADS values
#   --sizes 320x240,640x480,1280x720        picture sizes
#   --pipelines "0 1 2"   --program bilateral   --shift 0
#   --rounds 5   --frames 60   --warmup 20
#   --dir build-compare                     where the base is unpacked and both are built
#
# Each round runs base then new, the next new then base, so neither always runs first. A base
# whose benchmark lacks --pipeline (it then times every pass and runs every configuration) is run
# with --sizes only and its lines picked out; this tree's is then run with --pass-times, so both
# measure alike. Prints, per threads, size and pipeline: the median base and new frame_ms and
# frame_p95_ms over the rounds and the median of the per-round ratios new/base.
set -euo pipefail

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
base=$1; shift
threads="2 8"; sizes="320x240,640x480,1280x720"; pipelines="0 1 2"; program=bilateral; shift_s=0
rounds=5; frames=60; warmup=20
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$here/build-compare
while [ $# -gt 0 ]; do
  case $1 in
    --threads) threads=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --pipelines) pipelines=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --shift) shift_s=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --dir) dir=$(realpath -m "$2"); shift 2 ;;
    *) usage ;;
  esac
done

cd "$here"
rev=$(git rev-parse --verify "$base^{commit}") || { echo "compare.sh: no commit $base" >&2; exit 2; }
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# build SRC OUT: the pipeline benchmark alone, as built by default (RelWithDebInfo), no tests.
build() {
  cmake -S "$1" -B "$2" -G Ninja -DKT_TESTS=OFF -DKT_BENCH=ON -DKT_SANITIZE=OFF "${launcher[@]}" >/dev/null
  cmake --build "$2" -j "${KT_COMPARE_JOBS:-3}" --target pipeline_bench >/dev/null
}
mkdir -p "$dir"
if [ "$(cat "$dir/base.rev" 2>/dev/null)" != "$rev" ]; then
  rm -rf "$dir/base-src" "$dir/base"
  mkdir -p "$dir/base-src"
  git archive "$rev" | tar -x -C "$dir/base-src"
  echo "$rev" >"$dir/base.rev"
fi
echo "building base $(git log -1 --format='%h %s' "$rev" | cut -c1-70)" >&2
build "$dir/base-src" "$dir/base"
echo "building this tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!build*' || echo ' + changes'))" >&2
build "$here" "$dir/new"
baseBin=$dir/base/bin/pipeline_bench newBin=$dir/new/bin/pipeline_bench

newArgs=(--shift "$shift_s" --program "$program")
baseArgs=("${newArgs[@]}")
baseUsage=$("$baseBin" --help 2>&1 || true)
if [[ $baseUsage != *--pipeline* ]]; then
  baseArgs=()
  newArgs+=(--pass-times)
  echo "the base benchmark times every pass and runs every configuration: this tree's times passes too" >&2
fi
common=(--synthetic --frames "$frames" --warmup "$warmup")
# One pipeline asked for: the others are not run at all.
if [[ $pipelines =~ ^[[:space:]]*[0-2][[:space:]]*$ ]]; then
  newArgs+=(--pipeline $pipelines)
  [ ${#baseArgs[@]} -eq 0 ] || baseArgs+=(--pipeline $pipelines)
fi

# run BIN THREADS SIZE ARGS...: prints "pipeline frame_ms p95" for the wanted lines.
run() {
  local bin=$1 t=$2 size=$3; shift 3
  LP_NUM_THREADS=$t "$bin" "${common[@]}" --sizes "$size" "$@" 2>/dev/null |
    awk -v prog="$program" -v s="$shift_s" -v want=" $pipelines " '
      /^pipeline=/ {
        delete f
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
        if (f["prog"] == prog && f["s"] == s && index(want, " " f["pipeline"] " "))
          print f["pipeline"], f["frame_ms"], f["frame_p95_ms"]
      }'
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   base $(git rev-parse --short "$rev")   new $(git rev-parse --short HEAD)"
printf '%-7s %-9s %-8s %10s %10s %10s %10s %8s %s\n' threads size pipeline base_ms new_ms base_p95 new_p95 ratio "ratios"
IFS=',' read -r -a sizeList <<<"$sizes"
for t in $threads; do
  for size in "${sizeList[@]}"; do
    for r in $(seq "$rounds"); do
      if [ $((r % 2)) -eq 1 ]; then order="base new"; else order="new base"; fi
      for which in $order; do
        if [ "$which" = base ]; then run "$baseBin" "$t" "$size" "${baseArgs[@]}" >"$tmp/base.$r"
        else run "$newBin" "$t" "$size" "${newArgs[@]}" >"$tmp/new.$r"; fi
      done
    done
    for p in $pipelines; do
      for r in $(seq "$rounds"); do
        b=$(awk -v p="$p" '$1 == p {print $2, $3}' "$tmp/base.$r")
        n=$(awk -v p="$p" '$1 == p {print $2, $3}' "$tmp/new.$r")
        [ -n "$b" ] && [ -n "$n" ] || continue
        echo "$b $n" | awk '{print $1, $2, $3, $4, $3 / $1}'
      done >"$tmp/rows"
      if [ ! -s "$tmp/rows" ]; then
        printf '%-7s %-9s %-8s no figures (did both benchmarks run?)\n' "$t" "$size" "$p"
        continue
      fi
      printf '%-7s %-9s %-8s %10.3f %10.3f %10.3f %10.3f %8.3f %s\n' "$t" "$size" "$p" \
        "$(cut -d' ' -f1 "$tmp/rows" | median)" "$(cut -d' ' -f3 "$tmp/rows" | median)" \
        "$(cut -d' ' -f2 "$tmp/rows" | median)" "$(cut -d' ' -f4 "$tmp/rows" | median)" \
        "$(cut -d' ' -f5 "$tmp/rows" | median)" "$(cut -d' ' -f5 "$tmp/rows" | awk '{printf "%s%.2f", (NR > 1 ? " " : ""), $1}')"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
