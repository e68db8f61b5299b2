# Makes line-surface-hits.txt, where lines meet free-form surfaces, with Open CASCADE:
#   occt-draw -b -f line-surface-hits.tcl
# Rows: surface, line point x y z, direction x y z, hit count, then the hit points.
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
set out [open line-surface-hits.txt w]
foreach {name x y z dx dy dz} {
    R 1.5 1.2 -3 0.05 0.1 1
    R 0.5 2.5 3 0.2 -0.1 -1
    R -1 1.4 0.2 1 0.05 0.02
    W 0.6 1.2 -3 0.1 0.05 1
    W 1 1 3 0 0 -1
    W -1 0.8 0.5 1 0.1 0
} {
    line l $x $y $z $dx $dy $dz
    set row [format "%s %.17g %.17g %.17g %.17g %.17g %.17g" $name $x $y $z $dx $dy $dz]
    set hits {}
    if {![catch {intersect r l $name}]} {
        foreach p [lsort [directory r*]] {
            if {![string match "*point*" [whatis $p]]} continue
            set text [dump $p]
            regexp {Point : ([-0-9.e+]+), ([-0-9.e+]+), ([-0-9.e+]+)} $text all px py pz
            lappend hits [format "%.17g %.17g %.17g" $px $py $pz]
        }
    }
    puts $out "$row [llength $hits] [join $hits { }]"
    foreach p [directory r*] { unset $p }
}
close $out
