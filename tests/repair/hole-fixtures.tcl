# Hole fixtures for the hole tests, written as STEP into the folder $out by Open CASCADE's DRAW.
# Every holed body is cut from the block 40 x 30 x 10 (volume 12000) unless said otherwise.
box blk 40 30 10

# Plate with two through bores of radius 3 and 4.
pcylinder c1 3 20
ttranslate c1 10 15 -5
pcylinder c2 4 20
ttranslate c2 28 15 -5
bcut p1 blk c1
bcut plate p1 c2
testwritestep $out/plate.stp plate

# Blind hole with a flat bottom 5 deep.
pcylinder b1 3 10
ttranslate b1 20 15 5
bcut blind blk b1
testwritestep $out/blind.stp blind

# The same hole with a conical drill tip: apex 3 below the flat bottom's level.
pcone tip 0 3 3
ttranslate tip 20 15 2
bfuse drillbody b1 tip
bcut drilled blk drillbody
testwritestep $out/drilled.stp drilled

# Counterbore: a bore of radius 3 through, widened to radius 6 down to 3 below the top.
pcylinder cb 6 10
ttranslate cb 20 15 7
pcylinder cs 3 20
ttranslate cs 20 15 -5
bfuse cbtool cb cs
bcut counterbore blk cbtool
testwritestep $out/counterbore.stp counterbore

# A flat-bottomed hole of radius 2, 6 deep, drilled at 45 degrees into the block's edge at x = 40,
# z = 10: its mouth runs over the top and the side face.
pcylinder ed 2 10
ttranslate ed 0 0 -4
trotate ed 0 0 0 0 1 0 -135
ttranslate ed 40 15 10
bcut edged blk ed
testwritestep $out/edge.stp edged

# Tube of radii 10 and 8, 20 long along z, with a radial hole of radius 2 through its wall along
# y, away from the seams of the tube's faces.
pcylinder tout 10 20
pcylinder tin 8 20
bcut tube tout tin
pcylinder radial 2 20
trotate radial 0 0 0 1 0 0 -90
ttranslate radial 0 0 10
bcut walled tube radial
testwritestep $out/tubewall.stp walled

# The same radial hole along x, through the seams of the tube's faces.
pcylinder radialx 2 20
trotate radialx 0 0 0 0 1 0 90
ttranslate radialx 0 0 10
bcut seamed tube radialx
testwritestep $out/tubeseam.stp seamed

# Not holes: a boss on the block, a sealed cavity inside it, a half slot at its side.
pcylinder boss 3 5
ttranslate boss 20 15 10
bfuse bossed blk boss
testwritestep $out/boss.stp bossed
pcylinder cav 3 4
ttranslate cav 20 15 3
bcut cavity blk cav
testwritestep $out/cavity.stp cavity
pcylinder hs 3 20
ttranslate hs 0 15 -5
bcut halfslot blk hs
testwritestep $out/halfslot.stp halfslot

# A wall 40 x 4 x 20 notched from the top by a flat-bottomed hole of radius 3, 5 deep, wider
# than the wall: its mouth runs over the two top pieces and the two notched sides (volume
# 3200 once filled).
box wall 40 4 20
pcylinder nt 3 10
ttranslate nt 20 2 15
bcut notched wall nt
testwritestep $out/notch.stp notched

# The counterbore over a blind bore of radius 3 with a flat bottom 8 below the top.
pcylinder bcs 3 6
ttranslate bcs 20 15 2
bfuse bcbtool cb bcs
bcut blindcb blk bcbtool
testwritestep $out/blindcounterbore.stp blindcb

# A channel (the block less 20 x 30 x 8 between walls 10 thick, volume 7200) with a bore of
# radius 2 along x through both walls, counterbored to radius 3.5 for 4 in the outer side of
# the left wall: three coaxial holes, the right wall's joined to the others by no step face.
box slot 10 0 2 20 30 8
bcut channel blk slot
pcylinder wb 2 60
trotate wb 0 0 0 0 1 0 90
ttranslate wb -10 15 6
pcylinder wc 3.5 5
trotate wc 0 0 0 0 1 0 90
ttranslate wc -1 15 6
bfuse wtool wb wc
bcut walls channel wtool
testwritestep $out/walls.stp walls

# The wall 40 x 4 arched on top by a cylinder of radius 25 along y (height 15 at the ends, 25 in
# the middle), notched from above by a flat-bottomed hole of radius 3 down to 18: the notch
# splits the arch into two faces of one cylinder (volume 4 (300 + 625 asin 0.8) once filled).
box archbox 40 4 30
pcylinder arch 25 10
trotate arch 0 0 0 1 0 0 -90
ttranslate arch 20 -3 0
bcommon archwall archbox arch
pcylinder an 3 20
ttranslate an 20 2 18
bcut archnotch archwall an
testwritestep $out/archnotch.stp archnotch

# The same wall under a cone along y (radius 24.8 at y = 0, 23.2 at y = 4), kept whole and
# notched alike: the notch splits the conical top into two faces of one cone.
pcone cn 26 22 10
trotate cn 0 0 0 1 0 0 -90
ttranslate cn 20 -3 0
bcommon conewall archbox cn
testwritestep $out/conewall.stp conewall
bcut conenotch conewall an
testwritestep $out/conenotch.stp conenotch

# A conical tube (outer radii 10 to 8, inner 8 to 6 over 20 along z) with the radial hole along x
# through the seams of its faces; filled whole it is the frustum of radii 10 and 8.
pcone cout 10 8 20
pcone cin 8 6 20
bcut conetube cout cin
bcut coneseam conetube radialx
testwritestep $out/coneseam.stp coneseam

# The counterbore cut by two half-cylinders: its wall and its shoulder each come in two faces.
pcylinder cbA 6 10 180
pcylinder cbB 6 10 180
trotate cbB 0 0 0 0 0 1 180
bfuse cbhalves cbA cbB
ttranslate cbhalves 20 15 7
bfuse splittool cbhalves cs
bcut splitcb blk splittool
testwritestep $out/splitcounterbore.stp splitcb

# A solid cone of base radius 10 and height 20 with the radial hole along x through its face's
# seam: the face keeps its loop round the apex.
pcone sharp 10 0 20
bcut sharpseam sharp radialx
testwritestep $out/coneapex.stp sharpseam

# A blind bore of radius 3 whose bottom is a half sphere: the cylinder from z = 5 up to the top,
# the sphere's lowest point at z = 2.
pcylinder sb 3 10
ttranslate sb 20 15 5
psphere sp 3
ttranslate sp 20 15 5
bfuse sbtool sb sp
bcut sphbottom blk sbtool
testwritestep $out/sphbottom.stp sphbottom

# The plate's bore of radius 3 at (20, 15) with its top rim rounded by a fillet of radius 1.
pcylinder fb 3 20
ttranslate fb 20 15 -5
bcut fbore blk fb
foreach e [explode fbore e] {
  set bb [bounding $e]
  if {abs([lindex $bb 2] - 10) < 1e-3 && abs([lindex $bb 5] - 10) < 1e-3 && abs([lindex $bb 0] - 17) < 1e-2} {
    blend filleted fbore 1 $e
  }
}
testwritestep $out/filleted.stp filleted

# A bore of radius 3 through the block tilted by 3 degrees about y.
pcylinder tb 3 40
ttranslate tb 0 0 -20
trotate tb 0 0 0 0 1 0 3
ttranslate tb 20 15 5
bcut tilted blk tb
testwritestep $out/tilted.stp tilted

# Bores of radius 5 and 5.001 through the block.
pcylinder r5 5 20
ttranslate r5 10 15 -5
pcylinder r5b 5.001 20
ttranslate r5b 28 15 -5
bcut radii1 blk r5
bcut radii radii1 r5b
testwritestep $out/radii.stp radii

# A conical bore through the block: radius 2.5 at the bottom, 3.5 at the top (half-angle
# atan 0.1), made of the cone alone.
pcone ct 2 4 20
ttranslate ct 20 15 -5
bcut conical blk ct
testwritestep $out/conical.stp conical
