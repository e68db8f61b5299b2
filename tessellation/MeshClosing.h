// The closing of a closed shell's export mesh: triangle sides that no triangle of the shell runs
// back along, found by the corners' exact places, closed where one face's side skips points that
// its neighbour put on the same model edge; what stays open is warned about with its faces' names.
#pragma once
#include "tessellation/SpTtessVERTEX.h"

#include <cstdint>
#include <vector>

class SpTdbBODY;
class SpTdbFACE;

// The sides of a set of triangle arrays that no other side runs back along (a side met twice in
// one direction counts twice), each with the number of its array.
struct SpTopenSIDES {
    int64_t count = 0;
    std::vector<int32_t> arrays;
};
SpTopenSIDES findOpenSides(const std::vector<SpTtessVERTEXarray*>& arrays);

// Whether the closing below has anything to do: a triangle flat as written, or sides that do not
// all run back along another (false only for a mesh closed as written, bar a chance of 2^-64).
// Exact: sides that do not pair at the corners' exact places (a writer of more digits than single
// precision holds tells apart what is one place as single precision writes it).
bool meshMayBeOpen(const std::vector<SpTtessVERTEXarray*>& arrays, bool exact = false);
// The same of triangles held as plain numbers: each face's corners stride numbers apart, a corner's
// point from offset on, three corners a triangle; a face turned over runs its triangles backwards.
struct SpTplainTRIANGLES {
    const std::vector<double>* numbers;
    bool turned;
};
bool trianglesMayBeOpen(const std::vector<SpTplainTRIANGLES>& faces, size_t stride, size_t offset);
// Closes the open sides of the arrays, taken as one closed shell: each crack whose two borders
// run between the same two corners, one through places the other skips, is closed by fanning the
// skipping triangles through those places (the places are copied exactly, so the written corners
// meet). Returns what stays open; found, when given, gains the open sides and flat triangles met
// before the closing (none on a mesh sound as built).
SpTopenSIDES closeOpenSides(const std::vector<SpTtessVERTEXarray*>& arrays, int64_t* found = nullptr);

// The volume a shell's triangles enclose (positive when they face outwards) and their box
// (min x, y, z, max x, y, z).
struct SpTshellVOLUME {
    double volume = 0.0;
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
};
SpTshellVOLUME shellVolume(const std::vector<SpTtessVERTEXarray*>& arrays);
// The same of triangles held as plain numbers, read as trianglesMayBeOpen reads them.
SpTshellVOLUME trianglesVolume(const std::vector<SpTplainTRIANGLES>& faces, size_t stride, size_t offset);
// What a shell's triangles leave between themselves and their faces, from the normals at their
// corners: a chord between corners a and b lies (n_b - n_a).(b - a) / 8 under a face of even bend
// over it, and a triangle's mean depth under a quadric is the mean of its three sides'. volume is
// positive where the faces bulge out past the triangles; curvedArea is that of the triangles whose
// corners' normals differ, largest the deepest chord.
struct SpTshellSAG {
    double volume = 0.0;
    double curvedArea = 0.0;
    double largest = 0.0;
};
SpTshellSAG shellSag(const std::vector<SpTtessVERTEXarray*>& arrays);
// Reverses every triangle of the arrays: corners and normals.
void turnTrianglesOver(const std::vector<SpTtessVERTEXarray*>& arrays);

// The closing of every closed shell of a body whose export tessellation is built; a shell left
// open is warned about, naming the faces along its open sides. The closed meshes of a solid's
// shells are then turned to face out of the solid (the first shell's outwards, voids' inwards).
// found, when given, gains what the closing met to mend.
void closeBodyShellMeshes(SpTdbBODY* body, int64_t* found = nullptr);
