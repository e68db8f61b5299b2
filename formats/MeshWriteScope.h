// The scope of one STL or VRML write: the tessellation's per-write messages and failure state, and
// a model whose every mesh-bearing entity is hidden shown for the write.
#pragma once

class SpTdbMODEL;
class SpTdbTOPent;

#include <vector>

class SpTmeshWRITEscope {
public:
    // A model that holds bodies, surfaces, polygons or assemblies but shows none of them (an IGES
    // file whose only face is blanked) is written as if they were shown: an empty mesh file would
    // lose what the file holds. The blanking is put back when the scope ends.
    SpTmeshWRITEscope(SpTdbMODEL* model, bool stl);
    ~SpTmeshWRITEscope();
    SpTmeshWRITEscope(const SpTmeshWRITEscope&) = delete;
    SpTmeshWRITEscope& operator=(const SpTmeshWRITEscope&) = delete;

    // False when a refinement budget ran out or a body gave no triangles: the write fails.
    bool complete() const;

private:
    bool stl;
    std::vector<SpTdbTOPent*> shownForWrite;
};
