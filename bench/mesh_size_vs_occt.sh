#!/bin/bash
# Triangle counts at equal deviation against Open CASCADE's incmesh, in one run. DRAW makes the
# solids the deviation script knows the exact surfaces of (a solid of revolution of cones and
# cylinders, a cylinder cut by an inclined plane, a torus, a block with a round hole, a
# hemisphere), meshes each with incmesh at the given deflections and writes them as STL; the
# console converts the same STEP files at the accuracy the peer's mesh reached (its largest
# deviation), and a tenth finer until our deviation is no larger. The table gives both meshes'
# triangles and deviations and the ratio of the triangle counts.
# Usage: [SHAPES="torus cut"] mesh_size_vs_occt.sh [quarvex executable] (default: the Release
# tree's; SHAPES picks some of the shapes).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quarvex="$(realpath "${1:-$here/../build/release/app/quarvex}")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# shape, DRAW lines making it as "s", the peer's deflections.
shapes=(${SHAPES:-revolved cut torus block hemisphere})
declare -A make=(
  [revolved]="polyline p 0 0 0 15 0 0 15 0 4 8 0 10 8 0 14 0 0 14 0 0 0; mkplane f p; revol s f 0 0 0 0 0 1 360"
  [cut]="pcylinder cy 5 20; plane pl 0 0 10 0 0.5 1; mkface pf pl -50 50 -50 50; halfspace hs pf 0 0 30; bcut s cy hs"
  [torus]="ptorus s 3 1"
  [block]="box b 0 0 0 10 10 4; pcylinder h 3 4; ttranslate h 5 5 0; bcut s b h"
  [hemisphere]="psphere s 5 0 90"
)
peer="0.01 0.002 0.001"

{
  echo "pload ALL"
  for shape in "${shapes[@]}"; do
    echo "${make[$shape]}"
    echo "testwritestep $tmp/$shape.stp s"
    for d in $peer; do echo "tclean s; incmesh s $d; writestl s $tmp/occt-$shape-$d.stl 1"; done
  done
  echo "exit"
} > "$tmp/make.tcl"
occt-draw -b -f "$tmp/make.tcl" > /dev/null 2>&1

printf "%-9s %8s %9s %10s %9s %9s %10s %6s\n" shape "OCCT d" "OCCT tri" "OCCT dev" "our acc" "our tri" "our dev" ratio
for shape in "${shapes[@]}"; do
  for d in $peer; do
    read -r otri odev < <(python3 "$here/stl_deviation.py" "$shape" "$tmp/occt-$shape-$d.stl")
    a=$odev qtri="" qdev=""
    for try in 1 2 3 4 5 6; do
      out="$tmp/qvx-$shape-$d-$try.stl"
      if (cd "$tmp" && "$quarvex" -console -i "$shape.stp" -o "$out" -binary_stl -tessAcc "$a" > /dev/null 2>&1); then
        read -r qtri qdev < <(python3 "$here/stl_deviation.py" "$shape" "$out")
        awk -v q="$qdev" -v o="$odev" 'BEGIN { exit !(q <= o) }' && break
      fi
      qtri=""
      a=$(awk -v a="$a" 'BEGIN { printf "%.6g", 0.9 * a }')
    done
    if [ -z "$qtri" ]; then
      printf "%-9s %8s %9d %10.3g %9s\n" "$shape" "$d" "$otri" "$odev" "none"
      continue
    fi
    awk -v s="$shape" -v d="$d" -v ot="$otri" -v od="$odev" -v a="$a" -v qt="$qtri" -v qd="$qdev" \
      'BEGIN { printf "%-9s %8s %9d %10.3g %9.3g %9d %10.3g %6.2f\n", s, d, ot, od, a, qt, qd, qt / ot }'
  done
done
