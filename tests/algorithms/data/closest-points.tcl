# Makes closest-points.txt, the expected feet of points on free-form curves, with Open CASCADE:
#   occt-draw -b -f closest-points.tcl
# Each row: curve, query x y z, parameter, foot x y z, distance (the nearest of proj's extrema).
pload ALL
# A: 3-D cubic with uneven interior knots.
bsplinecurve A 3 4 0 4 1 1 2 1 3 4  0 0 0 1  1 2 0 1  2 -1 1 1  3 1 0 1  4 3 -1 1  5 0 0 1
# B: rational 3-D quadratic over [0, 2] with a double knot.
bsplinecurve B 2 3 0 3 1 2 2 3  0 0 0 1  1 1 0 2  2 0 1 0.5  3 1 1 1  4 0 0 1
# C: closed 2-D-like cubic in z = 0 (first and last control points equal).
bsplinecurve C 3 3 0 4 1 2 2 4  2 0 0 1  2 2 0 1  -2 2 0 1  -2 -2 0 1  2 -2 0 1  2 0 0 1
set out [open closest-points.txt w]
foreach {name x y z} {
    A 2.5 1 0.5  A 1 0 3  A 4.5 2 0  A -0.5 1.5 0.2
    B 1 0 0  B 2.5 1 1  B 3.5 0 -0.5
    C 0 0.2 0  C 3 0.5 1  C -3 0 0  C 0.5 -3 0
} {
    set result [proj $name $x $y $z]
    set bestD 1e300
    foreach {all p} [regexp -all -inline {parameter [0-9]+ = ([-0-9.eE+]+)} $result] {
        cvalue $name $p px py pz
        set d [expr {sqrt(pow([dval px] - $x, 2) + pow([dval py] - $y, 2) + pow([dval pz] - $z, 2))}]
        if {$d < $bestD} {
            set bestD $d
            set row [format "%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g" $name $x $y $z $p [dval px] [dval py] [dval pz] $d]
        }
    }
    puts $out $row
}
close $out
exit
