#!/bin/bash
# scan.sh BIN OUTDIR: every corpus model to STL at the default and 0.01 of the size.
BIN=$1; OUT=$2; mkdir -p $OUT
one() {
  f=$1; n=$(basename $f); 
  for a in 0 0.01; do args=""; [ $a != 0 ] && args="-tessAccRelative $a"
    timeout 600 $BIN -console $args -i $f -o $OUT/$n-$a.stl > $OUT/$n-$a.log 2>&1; echo "$n $a rc=$?"; done
}
export -f one; export BIN OUT
ls /work/shared/corpus/step/* /work/shared/corpus/iges/* /work/shared/corpus/sat/*.sa? | xargs -P ${P:-4} -I{} bash -c 'one {}' | sort > $OUT/rc.txt
