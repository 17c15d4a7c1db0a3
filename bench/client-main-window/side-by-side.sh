#!/usr/bin/env bash
# Runs the main window benchmark's four configurations, each in a process of
# its own, for one build folder or two in turns (before and after), on two
# fixed cores; prints each run's cost per message of the window and of the
# peer, their ratio and the load when it started.
#   bench/client-main-window/side-by-side.sh BUILD [OTHER_BUILD] [ROUNDS] [CORES]
# e.g. side-by-side.sh /work/main/build/release build/release 2 4,5
set -euo pipefail
builds=("$1")
[[ $# -ge 2 && -n "$2" ]] && builds+=("$2")
rounds=${3:-2}
cores=${4:-4,5}
for ((round = 1; round <= rounds; ++round)); do
  for config in jobs:5000/every_step:0 jobs:5000/every_step:1 jobs:50000/every_step:0 \
                jobs:50000/every_step:1; do
    for build in "${builds[@]}"; do
      load=$(cut -d' ' -f1 /proc/loadavg)
      line=$(QT_QPA_PLATFORM=offscreen taskset -c "$cores" \
             "$build/bench/client-main-window/bench_client-main-window" \
             --benchmark_filter="^BM_MainWindow/$config/" 2>/dev/null | grep '^BM_MainWindow')
      window=$(grep -o 'window_us_per_msg=[0-9.]*' <<<"$line" | cut -d= -f2)
      peer=$(grep -o 'peer_us_per_msg=[0-9.]*' <<<"$line" | cut -d= -f2)
      ratio=$(grep -o 'window_to_peer_time=[0-9.]*' <<<"$line" | cut -d= -f2)
      printf '%s\tround %d\t%s\twindow %s us\tpeer %s us\tratio %s\tload %s\n' \
             "$build" "$round" "$config" "$window" "$peer" "$ratio" "$load"
    done
  done
done
