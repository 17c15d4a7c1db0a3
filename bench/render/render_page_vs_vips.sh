#!/usr/bin/env bash
# render-page --reduce 8 of a page beside `vips shrink` by 8 of its
# separations (PBM files, one per separation; a file may be named more than
# once, for plates whose separations are alike), in rounds that take turns:
# ours, the separations one after another, then four at a time. Prints each
# round's seconds and the ratios, with the load average beside them.
#
#   render_page_vs_vips.sh [-r ROUNDS] [-c CPUS] [-b OTHER_RENDER_PAGE] RENDER_PAGE PAGE SEP.pbm...
#
# -b times a second render-page (a build before a change) in the same
# rounds, between ours and vips. CPUS (default 0-7) is given to taskset.
set -euo pipefail

rounds=3 cpus=0-7 other=""
while getopts "r:c:b:" option; do
  case $option in
    r) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    b) other=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($# < 3)); then
  sed -n '2,11p' "$0" >&2
  exit 2
fi
ours=$1 page=$2
shift 2
separations=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
load() { cut -d' ' -f1 /proc/loadavg; }
vips_each() {
  local i=0
  for s in "${separations[@]}"; do
    taskset -c "$cpus" vips shrink "$s" "$scratch/peer$i.v" 8 8
    rm -f "$scratch/peer$i.v"
    i=$((i + 1))
  done
}
vips_four() {
  local i=0 pids=()
  for s in "${separations[@]}"; do
    taskset -c "$cpus" vips shrink "$s" "$scratch/peer$i.v" 8 8 &
    pids+=($!)
    i=$((i + 1))
    if ((${#pids[@]} == 4)); then
      wait "${pids[@]}"
      pids=()
    fi
  done
  if ((${#pids[@]} > 0)); then wait "${pids[@]}"; fi
  rm -f "$scratch"/peer*.v
}

for ((round = 1; round <= rounds; ++round)); do
  l0=$(load)
  t_ours=$(seconds taskset -c "$cpus" "$ours" --reduce 8 -o "$scratch/ours.png" "$page")
  t_other=""
  if [[ -n $other ]]; then
    t_other=$(seconds taskset -c "$cpus" "$other" --reduce 8 -o "$scratch/other.png" "$page")
    cmp -s "$scratch/ours.png" "$scratch/other.png" || echo "round $round: the outputs differ" >&2
  fi
  t_each=$(seconds vips_each)
  t_four=$(seconds vips_four)
  l1=$(load)
  printf 'round %d load %s-%s: ours %.2f s' "$round" "$l0" "$l1" "$t_ours"
  [[ -n $t_other ]] && printf ', other %.2f s' "$t_other"
  printf ', vips one after another %.2f s, four at once %.2f s; ours/each %.3f, ours/four %.3f' \
    "$t_each" "$t_four" "$(echo "$t_ours / $t_each" | bc -l)" "$(echo "$t_ours / $t_four" | bc -l)"
  [[ -n $t_other ]] && printf '; other/each %.3f, other/four %.3f' \
    "$(echo "$t_other / $t_each" | bc -l)" "$(echo "$t_other / $t_four" | bc -l)"
  printf '\n'
done
