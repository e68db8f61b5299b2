# Writes occt-nurbs-surfaces.txt: NURBS forms of a sphere, a torus, a cone with its apex, a
# cylinder, and elliptic cylinder and cone ruled between ellipses, converted and dumped by
# Open CASCADE DRAW (run: occt-draw -b -f occt-nurbs-surfaces.tcl).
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
cylinder y 1 2 3 0 1 0 2
trimv ty y -1 5
convert cylinder ty
setunotperiodic cylinder
ellipse e0 0 0 0 3 1
ellipse e4 0 0 4 3 1
ellipse h4 0 0 4 1.5 0.5
convert b0 e0
convert b4 e4
convert d4 h4
ruled ellcylinder b0 b4
setunotperiodic ellcylinder
ruled ellcone b0 d4
setunotperiodic ellcone
set out [open occt-nurbs-surfaces.txt w]
foreach name {sphere torus cone cylinder ellcylinder ellcone} {
    puts $out "surface $name"
    puts $out [dump $name]
}
close $out
