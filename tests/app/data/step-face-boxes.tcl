# The box of the faces of every corpus STEP file as Open CASCADE reads it: the union of each
# face's optimal box (curves and points left out, as an STL write leaves them out).
# Run: occt-draw -b -f tests/app/data/step-face-boxes.tcl (with the corpus in ../shared/corpus).
pload ALL
foreach f [lsort [glob ../shared/corpus/step/*]] {
  set n [file tail $f]
  if {[catch {testreadstep $f s} msg]} { puts "$n FAILED"; continue }
  set faces [explode s f]
  if {[llength $faces] == 0} { puts "$n none"; continue }
  set lo {1e300 1e300 1e300}; set hi {-1e300 -1e300 -1e300}
  foreach face $faces {
    set b [bounding $face -optimal]
    for {set i 0} {$i < 3} {incr i} {
      lset lo $i [expr min([lindex $lo $i],[lindex $b $i])]
      lset hi $i [expr max([lindex $hi $i],[lindex $b [expr $i+3]])]
    }
  }
  puts "$n $lo $hi"
}
exit
