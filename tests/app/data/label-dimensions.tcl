# The shapes the radius, angular, point-location and ordinate dimensions are made on, each written
# as a STEP file of its own into the current folder.
# Run: occt-draw -b -f tests/app/data/label-dimensions.tcl (from the folder that takes the files).
pload ALL
# A disc of radius 1000, 10 thick: its top edge is a circle of radius 1000 at z = 10.
pcylinder ring 1000 10
XNewDoc RINGDOC
XAddShape RINGDOC ring 0
WriteStep RINGDOC ring.stp
# The same disc stood up in the plane x = 0: seen from above its circles are edge-on.
plane across 0 0 0 1 0 0 0 1 0
pcylinder hoop across 1000 10
XNewDoc HOOPDOC
XAddShape HOOPDOC hoop 0
WriteStep HOOPDOC hoop.stp
# A torus of radii 10 and 3 turned 45 degrees about x: through (13, 0, 0) its iso-circles have
# radii 13 (about the axis) and 3 (about the tube), neither seen edge-on from above.
plane tilted 0 0 0 0 -0.7071067811865476 0.7071067811865476 1 0 0
ptorus torus tilted 10 3
XNewDoc TORUSDOC
XAddShape TORUSDOC torus 0
WriteStep TORUSDOC torus.stp
# A prism on the triangle (0, 0), (1000, 0), (500, 866.03): its bottom edges meet at 60 degrees at
# the origin.
polyline sixty 0 0 0 1000 0 0 500 866.0254037844386 0 0 0 0
mkplane sixtyface sixty
prism wedge sixtyface 0 0 10
XNewDoc WEDGEDOC
XAddShape WEDGEDOC wedge 0
WriteStep WEDGEDOC wedge.stp
# A prism on the triangle with corners at x = 5, -2 and 1, 3 high.
polyline three 5 0 0 -2 10 0 1 20 0 5 0 0
mkplane threeface three
prism ordinates threeface 0 0 3
XNewDoc ORDINATESDOC
XAddShape ORDINATESDOC ordinates 0
WriteStep ORDINATESDOC ordinates.stp
# A box with a corner at (10, 0, 0).
box block 10 20 30
XNewDoc BLOCKDOC
XAddShape BLOCKDOC block 0
WriteStep BLOCKDOC block.stp
exit
