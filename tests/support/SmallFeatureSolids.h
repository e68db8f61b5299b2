// occt-draw commands making solids whose round features are small beside the solid: meshed at a
// coarse accuracy their curves' chords deviate less than the accuracy allows.
#pragma once

namespace qvxtest {

// Makes, for a DRAW script that goes on to write them: lensboss (a lens of two 83-degree arcs
// between the same two vertices standing on a plate), holeplate (holes of radius 2 to 8 through a
// plate, one at an angle), pinplate (a pin of radius 0.5 on a plate), wholetorus, smallfillets (a
// box filleted at a hundredth of its length).
inline constexpr const char* kSmallFeatureSolids = R"(
circle l1 0 -15 0 20; circle l2 0 15 0 20
trim la1 l1 [expr asin(0.75)] [expr acos(-1) - asin(0.75)]; trim la2 l2 [expr acos(-1) + asin(0.75)] [expr 2 * acos(-1) - asin(0.75)]
mkedge le1 la1; mkedge le2 la2; wire lw le1 le2; mkplane lf lw; prism lens lf 0 0 3; ttranslate lens 100 100 5
box lp 200 200 5; bfuse lensboss lp lens
box hp 200 120 8; pcylinder hc1 2 20; ttranslate hc1 30 30 -5; pcylinder hc2 4 20; ttranslate hc2 80 60 -5
pcylinder hc3 8 20; ttranslate hc3 150 70 -5; pcylinder hc4 3 40; trotate hc4 0 0 0 1 0 0 35; ttranslate hc4 110 30 -10
bcut hp1 hp hc1; bcut hp2 hp1 hc2; bcut hp3 hp2 hc3; bcut holeplate hp3 hc4
box pp 100 100 5; pcylinder pc 0.5 40; ttranslate pc 50 50 5; bfuse pinplate pp pc
ptorus wholetorus 20 6
box fb 100 60 20; explode fb e
blend smallfillets fb 1 fb_1 1 fb_2 1 fb_3 1 fb_4 1 fb_5 1 fb_6 1 fb_7 1 fb_8 1 fb_9 1 fb_10 1 fb_11 1 fb_12
)";

} // namespace qvxtest
