#!/bin/bash
# Triangle counts at equal deviation against Open CASCADE's incmesh, in one run. DRAW makes the
# solids the deviation script knows the exact surfaces of (a solid of revolution of cones and
# cylinders, a cylinder cut by an inclined plane, a torus, a block with a round hole), meshes
# each with incmesh at the given deflections and writes them as STL; the console converts the
# same STEP files at a ladder of accuracies. For each of the peer's meshes the table gives its
# triangles and deviation, our coarsest mesh whose deviation is no larger, and the ratio of the
# triangle counts. Usage: mesh_size_vs_occt.sh [quarvex executable] (default: the Release tree's).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quarvex="${1:-$here/../build/release/app/quarvex}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# shape, DRAW lines making it as "s", the peer's deflections, our accuracies (coarse to fine).
shapes=(revolved cut torus block)
declare -A make=(
  [revolved]="polyline p 0 0 0 15 0 0 15 0 4 8 0 10 8 0 14 0 0 14 0 0 0; mkplane f p; revol s f 0 0 0 0 0 1 360"
  [cut]="pcylinder cy 5 20; plane pl 0 0 10 0 0.5 1; mkface pf pl -50 50 -50 50; halfspace hs pf 0 0 30; bcut s cy hs"
  [torus]="ptorus s 3 1"
  [block]="box b 0 0 0 10 10 4; pcylinder h 3 4; ttranslate h 5 5 0; bcut s b h"
)
peer="0.01 0.002 0.001"
ours="0.02 0.01 0.005 0.0035 0.0025 0.0014 0.001 0.0007"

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
  declare -A tri=() dev=()
  for a in $ours; do
    (cd "$tmp" && "$quarvex" -console -i "$shape.stp" -o "qvx-$shape-$a.stl" -binary_stl -tessAcc "$a" > /dev/null 2>&1) || continue
    read -r tri[$a] dev[$a] < <(python3 "$here/stl_deviation.py" "$shape" "$tmp/qvx-$shape-$a.stl")
  done
  for d in $peer; do
    read -r otri odev < <(python3 "$here/stl_deviation.py" "$shape" "$tmp/occt-$shape-$d.stl")
    best=""
    for a in $ours; do
      [ -n "${dev[$a]:-}" ] || continue
      if awk -v q="${dev[$a]}" -v o="$odev" 'BEGIN { exit !(q <= o) }'; then best=$a; break; fi
    done
    if [ -z "$best" ]; then
      printf "%-9s %8s %9d %10.3g %9s\n" "$shape" "$d" "$otri" "$odev" "none"
      continue
    fi
    awk -v s="$shape" -v d="$d" -v ot="$otri" -v od="$odev" -v a="$best" -v qt="${tri[$best]}" -v qd="${dev[$best]}" \
      'BEGIN { printf "%-9s %8s %9d %10.3g %9s %9d %10.3g %6.2f\n", s, d, ot, od, a, qt, qd, qt / ot }'
  done
done
