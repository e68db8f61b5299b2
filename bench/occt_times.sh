# Sourced by the *_vs_occt.sh scripts: occt_best_times COMMAND FILE... prints
# "OCCT FILE MICROSECONDS CPU_MICROSECONDS" for each file: the best of three rounds of the DRAW read
# command timed inside occt-draw, wall clock and the process's processor time (user and system).
# A round reads the file five times, as the processor clock counts in hundredths of a second.
occt_best_times() {
  local command="$1"; shift
  local script
  script="$(mktemp)"
  {
    echo "pload ALL"
    for f in "$@"; do
      echo "set best 1e12; set bestCpu 1e12"
      echo "for {set i 0} {\$i < 3} {incr i} {"
      echo "  dchrono qvx reset; dchrono qvx start"
      echo "  set t0 [clock microseconds]"
      echo "  for {set j 0} {\$j < 5} {incr j} { $command $f s }"
      echo "  set t1 [clock microseconds]"
      echo "  dchrono qvx stop"
      echo "  set text [dchrono qvx show]"
      echo "  regexp {CPU user time: ([0-9.eE+-]+)} \$text -> user"
      echo "  regexp {CPU system time: ([0-9.eE+-]+)} \$text -> system"
      echo "  set wall [expr {(\$t1 - \$t0) / 5.0}]; set cpu [expr {(\$user + \$system) * 1e6 / 5.0}]"
      echo "  if {\$wall < \$best} {set best \$wall}"
      echo "  if {\$cpu < \$bestCpu} {set bestCpu \$cpu}"
      echo "}"
      echo "puts \"OCCT $f [expr {int(\$best)}] [expr {int(\$bestCpu)}]\""
    done
    echo "exit"
  } > "$script"
  occt-draw -b -f "$script" 2>/dev/null | grep '^OCCT '
  rm -f "$script"
}
