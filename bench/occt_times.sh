# Sourced by the *_vs_occt.sh scripts: occt_best_times COMMAND FILE... prints "OCCT FILE MICROSECONDS"
# for each file, the best of three runs of the DRAW read command timed inside occt-draw.
occt_best_times() {
  local command="$1"; shift
  local script
  script="$(mktemp)"
  {
    echo "pload ALL"
    for f in "$@"; do
      # The best of three reads, as the benchmark's repeated runs are.
      echo "set best 1e12"
      echo "for {set i 0} {\$i < 3} {incr i} {"
      echo "  set t0 [clock microseconds]; $command $f s; set t1 [clock microseconds]"
      echo "  if {\$t1 - \$t0 < \$best} {set best [expr {\$t1 - \$t0}]}"
      echo "}"
      echo "puts \"OCCT $f \$best\""
    done
    echo "exit"
  } > "$script"
  occt-draw -b -f "$script" 2>/dev/null | grep '^OCCT '
  rm -f "$script"
}
