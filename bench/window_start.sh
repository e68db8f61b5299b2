#!/bin/bash
# The window under Xvfb: start to first frame (a script that quits once the first frame is drawn)
# against `quarvex -help </dev/null`, medians of 10 runs and their ratio; then the message pane
# benchmark (10,000 log lines into the pane against the same lines into a log file). Run after
# `make bench`, which builds the Release executable beside the benchmarks.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$here/../build/bench/app/quarvex"
bench="$here/../build/bench/bench/quarvex_bench"
if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 bash "$0" --inside
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
echo quit > "$tmp/quit.txt"
export XDG_CONFIG_HOME="$tmp/config"
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1 </dev/null || true; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'; }
window=$(for i in $(seq 10); do QUARVEX_SCRIPT="$tmp/quit.txt" seconds "$exe"; done | median)
help=$(for i in $(seq 10); do seconds "$exe" -help; done | median)
awk -v w="$window" -v h="$help" 'BEGIN {printf "start to first frame %.3f s, -help %.3f s, ratio %.2f\n", w, h, w / h}'
"$bench" --benchmark_filter=BM_MessagePaneLines
