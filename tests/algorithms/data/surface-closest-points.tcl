# Makes surface-closest-points.txt, the expected feet of points on free-form surfaces, with Open
# CASCADE:  occt-draw -b -f surface-closest-points.tcl
# Rows "point": surface, u, v, the surface point there (checks the net's order).
# Rows "foot": surface, query x y z, u v, foot x y z, distance (the nearest of proj's extrema).
pload ALL
# R: cubic in u (knots 0 0 0 0 0.4 1 1 1 1) by quadratic in v (0 0 0 1 2 2 2); poles u fastest,
# P(i, j) = (i + 0.1 j^2, j + 0.2 sin i, cos(i + j)).
set poles {}
for {set j 0} {$j < 4} {incr j} {
    for {set i 0} {$i < 5} {incr i} {
        lappend poles [expr {$i + 0.1 * $j * $j}] [expr {$j + 0.2 * sin($i)}] [expr {cos($i + $j)}] 1
    }
}
eval bsplinesurf R 3 3 0 4 0.4 1 1 4 2 3 0 3 1 1 2 3 $poles
# W: rational biquadratic, one span each way, uneven weights.
bsplinesurf W 2 2 0 3 1 3 2 2 0 3 1 3 \
    0 0 0 1  1 0 0.5 2  2 0 0 1 \
    0 1 0.5 0.5  1 1 2 1  2 1 0.5 1.5 \
    0 2 0 1  1 2 0.5 1  2 2 0 1
set out [open surface-closest-points.txt w]
foreach {name u v} {R 0.3 1.2  R 0.9 0.2  W 0.25 0.75} {
    svalue $name $u $v px py pz
    puts $out [format "point %s %.17g %.17g %.17g %.17g %.17g" $name $u $v [dval px] [dval py] [dval pz]]
}
foreach {name x y z} {
    R 2 1.5 1  R 0.5 0.5 -1  R 3.5 2.5 2  R 1 2.5 0  R 2.5 0.8 -1.5
    W 1 1 3  W 0.6 1.2 1.5  W 1.5 0.4 0.2
} {
    set result [proj $name $x $y $z]
    set bestD 1e300
    foreach {all u v} [regexp -all -inline {Parameters: ([-0-9.eE+]+) ([-0-9.eE+]+)} $result] {
        svalue $name $u $v px py pz
        set d [expr {sqrt(pow([dval px] - $x, 2) + pow([dval py] - $y, 2) + pow([dval pz] - $z, 2))}]
        if {$d < $bestD} {
            set bestD $d
            set row [format "foot %s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g" $name $x $y $z $u $v [dval px] [dval py] [dval pz] $d]
        }
    }
    puts $out $row
}
close $out
exit
