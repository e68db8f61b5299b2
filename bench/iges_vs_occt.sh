#!/bin/bash
# Reading three IGES sample files into a file context against Open CASCADE's whole read of the
# same files (occt-draw, testreadiges timed inside DRAW); prints both times and their ratio.
# Run after `make bench`; the corpus folder can be given as the first argument.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/occt_times.sh"
corpus="${1:-$here/../../shared/corpus}/iges"
bench="$here/../build/bench/bench/quarvex_bench"
files=(bearing.iges bug22869_Spring.igs occ22470.igs BIGES.igs)
names=(bearing spring occ22470 biges)

occt=$(occt_best_times testreadiges "${files[@]/#/$corpus/}")

table() {
  local rows="$1"
  printf "%-22s %12s %12s %8s\n" file "ours (ms)" "OCCT (ms)" ratio
  for i in "${!files[@]}"; do
    f="${files[$i]}"
    ms=$(echo "$rows" | grep "/${names[$i]}\"" | cut -d, -f3 || true)
    [ -z "$ms" ] && continue
    us=$(echo "$occt" | grep "/$f " | cut -d' ' -f3)
    awk -v f="$f" -v ms="$ms" -v us="$us" 'BEGIN { o = us / 1000; printf "%-22s %12.2f %12.2f %8.3f\n", f, ms, o, ms / o }'
  done
}
echo "Reading into the file context against Open CASCADE's whole read:"
table "$("$bench" --benchmark_filter='BM_IgesRead/' --benchmark_format=csv 2>/dev/null | grep '^"BM_IgesRead/')"
echo
echo "The whole read into a model, bodies prepared, against Open CASCADE's whole read:"
table "$("$bench" --benchmark_filter=BM_IgesReadToModel --benchmark_format=csv 2>/dev/null | grep '^"BM_IgesReadToModel')"
