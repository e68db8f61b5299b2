#!/bin/bash
# Export and display mesh times of two Release trees (-DQVX_BENCH=ON) in one run, a base build
# against a newer one, alternating and on one core: whole-process console conversions of corpus
# files to the native file (the read alone), STL and VRML, timed by hyperfine (one run of each
# build a round, the order swapped every round), and the mesh benchmarks of quarvex_bench and
# quarvex_display_bench, the two binaries run in turn each round. Prints the least and the median
# of each side, processor time and wall clock, and the ratios new over base.
# Usage: mesh_times_vs_base.sh BASE_BUILD NEW_BUILD [corpus folder]; ROUNDS (default 9), CORE (the
# core, default 0), FILES (corpus paths, each with options after commas: iges/bearing.iges,-tessAcc,0.1),
# DISPLAY_FILES (STEP files whose display lists are built beside their export meshes: names in the
# corpus's step/, corpus paths as in FILES, or absolute paths), PARTS ("console bench" by default,
# or one of them; "display" runs the DISPLAY_FILES rows alone). The STL rows give each side's facet
# count, the display rows the bodies read (a base tree older than bench/display/OffscreenView.h's
# QVX_DISPLAY_STEP reads linkrods for every file: copy that header into it before its build).
# Benchmarks that fail or give no results are named at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -ge 2 ] || { sed -n '2,15p' "$0"; exit 1; }
base="$(realpath "$1")"; new="$(realpath "$2")"
corpus="$(realpath "${3:-$here/../tests/corpus}")"
rounds="${ROUNDS:-9}"; core="${CORE:-0}"; parts="${PARTS:-console bench}"
files=(${FILES:-step/linkrods.step step/trj6_as1-ec-214.stp step/as1-oc-214-mat.stp iges/bearing.iges step/screw.step})
[[ " $parts " != *" console "* ]] || command -v hyperfine >/dev/null || { echo "hyperfine is needed (Debian hyperfine)"; exit 1; }
for b in "$base" "$new"; do
  for exe in app/quarvex bench/quarvex_bench bench/quarvex_display_bench; do
    [ -x "$b/$exe" ] || { echo "no $b/$exe: build quarvex, quarvex_bench and quarvex_display_bench there"; exit 1; }
  done
done
# The display files as absolute paths: the benchmark joins a bare name to the corpus folder its tree
# was configured with, which may be gone or differ from this one, and a corpus path ("step/x.stp")
# to that folder's step/, where it is absent (the run is then skipped with an error).
display_paths=()
if [[ " $parts " == *" bench "* || " $parts " == *" display "* ]]; then
  for f in ${DISPLAY_FILES:-linkrods.step as1-oc-214-mat.stp trj6_as1-ec-214.stp}; do
    path="$f"
    [[ "$f" == /* ]] || { [[ "$f" == */* ]] && path="$corpus/$f" || path="$corpus/step/$f"; }
    [ -f "$path" ] && display_paths+=("$path") || echo "skipped, absent: $path"
  done
  for b in "$base" "$new"; do
    grep -aq QVX_DISPLAY_STEP "$b/bench/quarvex_display_bench" || { echo "$b/bench/quarvex_display_bench" \
      "reads linkrods whatever QVX_DISPLAY_STEP names: copy bench/display/OffscreenView.h into its source, rebuild"; exit 1; }
  done
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config"
results="$tmp/results.tsv" # side, row name, metric, processor or wall value
failures="$tmp/failures.txt" # one line for each benchmark run that failed or gave nothing
: > "$results"; : > "$failures"
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "base: $base"
echo "new:  $new"
echo "core $core, $rounds rounds, load at start $(load)"

# One hyperfine call runs each side once, in the round's order; its JSON gives wall and user+system.
console_round() {
  local round="$1" args="$2" name="$3" first second
  first="$base"; second="$new"
  (( round % 2 )) && { first="$new"; second="$base"; }
  taskset -c "$core" hyperfine -N --runs 1 --style none --export-json "$tmp/run.json" \
    "$first/app/quarvex $args" "$second/app/quarvex $args" >/dev/null 2>&1 || true
  python3 - "$tmp/run.json" "$first" "$base" "$name" >> "$results" <<'PY'
import json, sys
runs, first, base, name = json.load(open(sys.argv[1]))["results"], sys.argv[2], sys.argv[3], sys.argv[4]
for i, r in enumerate(runs):
    side = "base" if (i == 0) == (first == base) else "new"
    print(f"{side}\t{name}\tcpu_ms\t{1e3 * (r['user'] + r['system']):.3f}")
    print(f"{side}\t{name}\twall_ms\t{1e3 * r['times'][0]:.3f}")
PY
}

if [[ " $parts " == *" console "* ]]; then
  for f in "${files[@]}"; do
    path="$corpus/${f%%,*}"; options=""
    [[ "$f" == *,* ]] && options=" ${f#*,}" && options="${options//,/ }"
    [ -f "$path" ] || { echo "skipped, absent: $path"; continue; }
    for ext in qvx stl wrl; do
      name="$(basename "$path")$options -> $ext"
      for ((i = 0; i < rounds; i++)); do console_round "$i" "-console -i $path$options -o $tmp/out.$ext" "$name"; done
      [ "$ext" = stl ] || continue
      for b in "$base" "$new"; do
        echo "$name facets, $([ "$b" = "$base" ] && echo base || echo new): $("$b/app/quarvex" -console -i "$path"$options \
          -o "$tmp/out.stl" 2>&1 | sed -n 's/.*\[Info\]:\([0-9]*\) facets were written.*/\1/p')"
      done
    done
  done
  echo "console done, load $(load)"
fi

# Each benchmark's processor time per iteration, and its own time counters (wall, per iteration).
# A label, when given, names the rows in place of the benchmark's argument.
bench_round() {
  local round="$1" binary="$2" filter="$3" label="${4:-}" first second
  first="$base"; second="$new"
  (( round % 2 )) && { first="$new"; second="$base"; }
  for b in "$first" "$second"; do
    local side=base
    [ "$b" = "$new" ] && side=new
    local status=0
    rm -f "$tmp/bench.json"
    taskset -c "$core" "$b/bench/$binary" --benchmark_filter="$filter" --benchmark_out="$tmp/bench.json" \
      --benchmark_out_format=json >/dev/null 2>&1 || status=$?
    python3 - "$tmp/bench.json" "$side" "$label" "$binary $filter" "$status" >> "$results" 2>> "$failures" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
side, label, run, status = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
what = f"{side}: {run}" + (f" ({label})" if label else "")
try:
    runs = json.load(open(sys.argv[1])).get("benchmarks", [])
except (OSError, ValueError):
    runs = []
if not runs:
    print(f"{what}: no results, exit status {status}", file=sys.stderr)
for r in runs:
    if r.get("error_occurred"):
        print(f"{what}: {r['name']}: {r.get('error_message', 'error')}", file=sys.stderr)
        continue
    name = r["name"].split("/real_time")[0].split("/iterations:")[0].split("/min_time:")[0]
    if label:
        name = name.rsplit("/", 1)[0] + "/" + label
    print(f"{side}\t{name}\tcpu_ms\t{r['cpu_time'] * scale[r['time_unit']]:.4f}")
    for key, value in r.items():
        if key.endswith("_ms"):
            print(f"{side}\t{name}\t{key}\t{value:.4f}")
        elif key.endswith("_s"):
            print(f"{side}\t{name}\t{key[:-2]}_ms\t{1e3 * value:.4f}")
        elif key == "bodies" and label:
            print(f"{side}\t{name}\tbodies\t{value:.0f}")
        elif key == "fps" and value > 0:
            print(f"{side}\t{name}\tframe_ms\t{1e3 / value:.4f}")
PY
  done
}

if [[ " $parts " == *" bench "* ]]; then
  # The one body of each STEP file meshed at the default accuracy, inline (BM_MeshStepFile).
  export QVX_MESH_TIMES="linkrods=$corpus/step/linkrods.step@-1 screw=$corpus/step/screw.step@-1"
  tess='^BM_(ExportTessellation/.*pool:0|ExportTessellationScrew/.*pool:0|MeshStepFile/.*pool:0|VrmlWrite.*|MeshWriteSabXtAgainstStep/500|StepMeshWrite/250)'
  for ((i = 0; i < rounds; i++)); do
    bench_round "$i" quarvex_bench "$tess"
    bench_round "$i" quarvex_display_bench '^BM_(DisplayListsAgainstExport/1|ShadedFrames)'
  done
  echo "benchmarks done, load $(load)"
fi

# The display lists of each display file against its export meshes (BM_DisplayListsAgainstExport/0).
if [[ " $parts " == *" bench "* || " $parts " == *" display "* ]] && (( ${#display_paths[@]} )); then
  for ((i = 0; i < rounds; i++)); do
    for path in "${display_paths[@]}"; do
      QVX_DISPLAY_STEP="$path" bench_round "$i" quarvex_display_bench '^BM_DisplayListsAgainstExport/0' \
        "$(basename "$path")"
    done
  done
  echo "display files done, load $(load)"
fi

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    side, name, metric, value = line.rstrip("\n").split("\t")
    rows.setdefault((name, metric), {"base": [], "new": []})[side].append(float(value))
missing = sorted({name for (name, metric), v in rows.items() if not v["base"] or not v["new"]})
print(f"{'row':52} {'metric':12} {'base min':>10} {'base med':>10} {'new min':>10} {'new med':>10} {'min':>6} {'med':>6}")
for (name, metric), v in rows.items():
    if not v["base"] or not v["new"]:
        continue
    bm, bd, nm, nd = min(v["base"]), statistics.median(v["base"]), min(v["new"]), statistics.median(v["new"])
    ratio = lambda a, b: f"{a / b:6.3f}" if b > 0 else "     -"
    print(f"{name[:52]:52} {metric:12} {bm:10.2f} {bd:10.2f} {nm:10.2f} {nd:10.2f} {ratio(nm, bm)} {ratio(nd, bd)}")
# A conversion's share beyond the read: its median processor time less the native write's.
for (name, metric), v in rows.items():
    read = rows.get((name.rsplit(" -> ", 1)[0] + " -> qvx", metric))
    if " -> " not in name or name.endswith("qvx") or metric != "cpu_ms" or not read:
        continue
    d = {s: statistics.median(v[s]) - statistics.median(read[s]) for s in ("base", "new") if v[s] and read[s]}
    if len(d) == 2:
        print(f"{name + ' less -> qvx':52} {'cpu_ms med':12} {d['base']:21.2f} {d['new']:21.2f} {'':6} "
              + (f"{d['new'] / d['base']:6.3f}" if d["base"] > 0 else "     -"))
for name in missing:
    print(f"{name}: results of one side only, left out")
PY
sort "$failures" | uniq -c | sed 's/^ *\([0-9]*\) /failed \1x, /'
echo "load at end $(load)"
