#!/bin/bash
# Triangle counts and meshing times at equal deviation against Open CASCADE's incmesh, in one run.
# DRAW makes the solids the deviation script knows the exact surfaces of (a solid of revolution of
# cones and cylinders, a cylinder cut by an inclined plane, a torus, a block with a round hole, a
# hemisphere, a cube with three rounded edges meeting at a corner, two cubes at an angle united),
# meshes each with incmesh at the given deflections (best time of three, single-threaded and
# parallel) and writes them as STL; the console converts the same STEP files at the accuracy the
# peer's mesh reached (its largest deviation), and a tenth finer until our deviation is no larger.
# The first table gives both meshes' triangles and deviations and the ratio of the triangle
# counts; the second our meshing time at that accuracy (quarvex_bench, the file read and prepared
# outside the timing, best of three) over the peer's, inline and on the pool.
# Usage: [SHAPES="torus cut"] mesh_size_vs_occt.sh [quarvex executable] (default: the benchmark
# tree's, whose quarvex_bench times the meshing; SHAPES picks some of the shapes).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quarvex="$(realpath "${1:-$here/../build/bench/app/quarvex}")"
bench="$(dirname "$quarvex")/../bench/quarvex_bench"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# shape, DRAW lines making it as "s", the peer's deflections.
shapes=(${SHAPES:-revolved cut torus block hemisphere rounded union})
declare -A make=(
  [revolved]="polyline p 0 0 0 15 0 0 15 0 4 8 0 10 8 0 14 0 0 14 0 0 0; mkplane f p; revol s f 0 0 0 0 0 1 360"
  [cut]="pcylinder cy 5 20; plane pl 0 0 10 0 0.5 1; mkface pf pl -50 50 -50 50; halfspace hs pf 0 0 30; bcut s cy hs"
  [torus]="ptorus s 3 1"
  [block]="box b 0 0 0 10 10 4; pcylinder h 3 4; ttranslate h 5 5 0; bcut s b h"
  [hemisphere]="psphere s 5 0 90"
  [rounded]="box b 20 20 20; explode b e; blend s b 3 b_1 3 b_2 3 b_10"
  [union]="box a 0 0 0 10 10 10; box c 0 0 0 10 10 10; trotate c 5 5 0 0 0 1 30; ttranslate c 0 0 5; bfuse s a c"
)
peer="0.01 0.002 0.001"

{
  echo "pload ALL"
  for shape in "${shapes[@]}"; do
    echo "${make[$shape]}"
    echo "testwritestep $tmp/$shape.stp s"
    for d in $peer; do
      for mode in inline pool; do
        flag=""; [ $mode = pool ] && flag="-parallel"
        echo "set best 1e12"
        echo "for {set i 0} {\$i < 3} {incr i} {"
        echo "  tclean s; set t0 [clock microseconds]; incmesh s $d $flag; set t1 [clock microseconds]"
        echo "  if {\$t1 - \$t0 < \$best} {set best [expr {\$t1 - \$t0}]}"
        echo "}"
        echo "puts \"OCCT $shape $d $mode \$best\""
      done
      echo "writestl s $tmp/occt-$shape-$d.stl 1"
    done
  done
  echo "exit"
} > "$tmp/make.tcl"
occt-draw -b -f "$tmp/make.tcl" 2>/dev/null | grep '^OCCT ' > "$tmp/occt-times" || true

printf "%-10s %8s %9s %10s %9s %9s %10s %6s\n" shape "OCCT d" "OCCT tri" "OCCT dev" "our acc" "our tri" "our dev" ratio
timed=""
for shape in "${shapes[@]}"; do
  for d in $peer; do
    read -r otri odev < <(python3 "$here/stl_deviation.py" "$shape" "$tmp/occt-$shape-$d.stl")
    # A mesh of planes alone deviates by rounding only: ours is asked for the peer's deflection.
    a=$(awk -v o="$odev" -v d="$d" 'BEGIN { print (o < 1e-6 ? d : o) }')
    bound=$a qtri="" qdev=""
    for try in 1 2 3 4 5 6; do
      out="$tmp/qvx-$shape-$d-$try.stl"
      if (cd "$tmp" && "$quarvex" -console -i "$shape.stp" -o "$out" -binary_stl -tessAcc "$a" > /dev/null 2>&1); then
        read -r qtri qdev < <(python3 "$here/stl_deviation.py" "$shape" "$out")
        awk -v q="$qdev" -v o="$bound" 'BEGIN { exit !(q <= o) }' && break
      fi
      qtri=""
      a=$(awk -v a="$a" 'BEGIN { printf "%.6g", 0.9 * a }')
    done
    if [ -z "$qtri" ]; then
      printf "%-10s %8s %9d %10.3g %9s\n" "$shape" "$d" "$otri" "$odev" "none"
      continue
    fi
    echo "$shape $d $qtri $otri" >> "$tmp/counts"
    timed="$timed $shape-$d=$tmp/$shape.stp@$a"
    awk -v s="$shape" -v d="$d" -v ot="$otri" -v od="$odev" -v a="$a" -v qt="$qtri" -v qd="$qdev" \
      'BEGIN { printf "%-10s %8s %9d %10.3g %9.3g %9d %10.3g %6.2f\n", s, d, ot, od, a, qt, qd, qt / ot }'
  done
done

[ -x "$bench" ] && [ -n "$timed" ] || exit 0
ours=$(QVX_MESH_TIMES="${timed# }" "$bench" --benchmark_filter='^BM_MeshStepFile/' --benchmark_repetitions=3 \
  --benchmark_format=csv 2>/dev/null | grep '^"BM_MeshStepFile/' | grep -v '_mean"\|_median"\|_stddev"\|_cv"' || true)
echo
read -r load _ < /proc/loadavg
echo "meshing time at the accuracy above, ours over the peer's (load average $load, $(nproc) cores)"
printf "%-10s %8s %-7s %10s %10s %7s %9s\n" shape "OCCT d" mode "ours ms" "OCCT ms" ratio "our tri"
for shape in "${shapes[@]}"; do
  for d in $peer; do
    grep -q "^$shape $d " "$tmp/counts" 2>/dev/null || continue
    for mode in inline pool; do
      [ $mode = inline ] && p=0 || p=1
      rows=$(echo "$ours" | grep "^\"BM_MeshStepFile/$shape-$d/pool:$p/real_time\"" || true)
      [ -n "$rows" ] || continue
      ms=$(echo "$rows" | cut -d, -f3 | sort -g | head -1)
      us=$(grep "^OCCT $shape $d $mode " "$tmp/occt-times" | cut -d' ' -f5)
      # The benchmark's own count of the same mesh, a check that the one timed is the one counted.
      tri=$(echo "$rows" | head -1 | awk -F, '{ print $NF }')
      awk -v s="$shape" -v d="$d" -v m=$mode -v ms="$ms" -v us="$us" -v t="$tri" \
        'BEGIN { printf "%-10s %8s %-7s %10.2f %10.2f %7.2f %9d\n", s, d, m, ms, us / 1000, ms / (us / 1000), t }'
    done
  done
done
