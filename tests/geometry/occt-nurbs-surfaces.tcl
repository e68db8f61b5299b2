# Writes occt-nurbs-surfaces.txt: NURBS forms of a sphere, a torus and a cone with its apex,
# converted and dumped by Open CASCADE DRAW (run: occt-draw -b -f occt-nurbs-surfaces.tcl).
pload ALL
sphere s 0 0 0 2
convert sphere s
setunotperiodic sphere
torus t 0 0 0 5 1
convert torus t
setunotperiodic torus
setvnotperiodic torus
cone c 0 0 0 30 0
trimv tc c 0 4
convert cone tc
setunotperiodic cone
set out [open occt-nurbs-surfaces.txt w]
foreach name {sphere torus cone} {
    puts $out "surface $name"
    puts $out [dump $name]
}
close $out
