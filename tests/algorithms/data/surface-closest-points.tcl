# Makes surface-closest-points.txt, the expected feet of points on free-form surfaces, with Open
# CASCADE:  occt-draw -b -f surface-closest-points.tcl
# Rows "point": surface, u, v, the surface point there (checks the net's order).
# Rows "foot": surface, query x y z, u v, foot x y z, distance: the nearest of proj's extrema on
# the surface, of proj's extrema on its four sides (uiso, viso) and of its corners, so that feet on
# a side, where the surface's own extrema miss them, are found too.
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
# K: bicubic, u knots 0 0 0 0 1 1 1 1, v knots 0 0 0 0 1 2 3 3 3 3; its feet lie on the side
# u = 1 just below the knot line v = 1.
set poles {}
foreach {x y z} {
    -0.3 -0.2 -0.5  1.1 0.3 0.8  2.2 0 -1.5  3 0.3 0
    0.1 1.3 -0.2  0.8 0.8 -0.7  2.2 1.1 -1.5  2.8 1 -0.4
    0.2 1.9 0.3  1.1 1.8 -0.1  2.2 2.1 -0.5  2.9 2 1.5
    -0.1 3.2 0.4  1 3.1 -0.1  2 3 0.8  3.2 2.8 -0.9
    -0.3 3.9 -1.1  1 4 -1.1  2 4 0.2  2.9 4.2 -1.5
    -0.2 5.2 1.5  1.2 4.9 -1.4  1.8 4.9 -0.5  3 5.2 0.6
} {
    lappend poles $x $y $z 1
}
eval bsplinesurf K 3 2 0 4 1 4 3 4 0 4 1 1 2 1 3 4 $poles
set range(R) {0 1 0 2}
set range(W) {0 1 0 1}
set range(K) {0 1 0 3}

set out [open surface-closest-points.txt w]
foreach {name u v} {R 0.3 1.2  R 0.9 0.2  W 0.25 0.75  K 1 0.963701  K 0.4 2.5} {
    svalue $name $u $v px py pz
    puts $out [format "point %s %.17g %.17g %.17g %.17g %.17g" $name $u $v [dval px] [dval py] [dval pz]]
}
foreach {name x y z} {
    R 2 1.5 1  R 0.5 0.5 -1  R 3.5 2.5 2  R 1 2.5 0  R 2.5 0.8 -1.5
    W 1 1 3  W 0.6 1.2 1.5  W 1.5 0.4 0.2
    K 3 1 3  K 3.5 1 3  K 4 1 2.5  K 4.5 1 3  K 2 1.5 2.5
} {
    # Candidate (u, v) pairs; svalue works at the top level only, so no procedure evaluates them.
    set candidates {}
    foreach {all u v} [regexp -all -inline {Parameters: ([-0-9.eE+]+) ([-0-9.eE+]+)} [proj $name $x $y $z]] {
        lappend candidates $u $v
    }
    lassign $range($name) u0 u1 v0 v1
    foreach u [list $u0 $u1] {
        uiso side $name $u
        foreach {all t} [regexp -all -inline {parameter [0-9]+ = ([-0-9.eE+]+)} [proj side $x $y $z]] {
            lappend candidates $u $t
        }
        foreach v [list $v0 $v1] { lappend candidates $u $v }
    }
    foreach v [list $v0 $v1] {
        viso side $name $v
        foreach {all t} [regexp -all -inline {parameter [0-9]+ = ([-0-9.eE+]+)} [proj side $x $y $z]] {
            lappend candidates $t $v
        }
    }
    set bestD 1e300
    foreach {u v} $candidates {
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
