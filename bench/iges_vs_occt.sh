#!/bin/bash
# Reading three IGES sample files into a file context against Open CASCADE's whole read of the
# same files (occt-draw, testreadiges timed inside DRAW); prints both times and their ratio.
# Run after `make bench`; the corpus folder can be given as the first argument.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/occt_times.sh"
corpus="${1:-$here/../../shared/corpus}/iges"
bench="$here/../build/bench/bench/quarvex_bench"
files=(bearing.iges bug22869_Spring.igs occ22470.igs)
names=(bearing spring occ22470)

occt=$(occt_best_times testreadiges "${files[@]/#/$corpus/}")

ours=$("$bench" --benchmark_filter=BM_IgesRead --benchmark_format=csv 2>/dev/null | grep '^"BM_IgesRead')
printf "%-22s %12s %12s %8s\n" file "ours (ms)" "OCCT (ms)" ratio
for i in "${!files[@]}"; do
  f="${files[$i]}"
  ms=$(echo "$ours" | grep "/${names[$i]}\"" | cut -d, -f3)
  us=$(echo "$occt" | grep "/$f " | cut -d' ' -f3)
  awk -v f="$f" -v ms="$ms" -v us="$us" 'BEGIN { o = us / 1000; printf "%-22s %12.2f %12.2f %8.3f\n", f, ms, o, ms / o }'
done
