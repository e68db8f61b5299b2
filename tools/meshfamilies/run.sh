#!/bin/bash
# run.sh BIN FAMDIR OUTTAG: every STEP of the family at the default, 0.05, 0.01, 0.001 of the size
# (ASCII STL; BINARY=1 writes binary STL).
BIN=$1; FAM=$2; TAG=$3; OUT=$FAM/$TAG; mkdir -p $OUT
HERE=$(cd "$(dirname "$0")" && pwd)
one() {
  f=$1; n=$(basename $f .stp); vol=$(awk -v n=$n '$1==n{print $2}' $FAM/peer.txt)
  for a in 0 0.05 0.01 0.001; do
    o=$OUT/$n-$a.stl; args=""; [ $a != 0 ] && args="-tessAccRelative $a"
    timeout 300 $BIN -console ${BINARY:+-binary_stl} $args -i $f -o $o > $OUT/$n-$a.log 2>&1; rc=$?
    echo "$n $a rc=$rc $($HERE/stlcheck.py $o $vol 2>/dev/null)"
  done
}
export -f one; export BIN FAM OUT HERE BINARY
ls $FAM/*.stp | xargs -P ${P:-4} -I{} bash -c 'one {}' | sort > $OUT/results.txt
awk '{split($5,o,"=");split($6,v,"="); if (o[2]>0||v[2]>0) bad++} END{print NR" runs, "bad+0" with open or over-used"}' $OUT/results.txt
