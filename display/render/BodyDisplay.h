// Bodies on screen: one shaded and one wire list per face and one list per edge, compiled once
// per fineness; the body's draw in each draw mode with its face and edge colours.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>
#include <vector>

class SpTdbBODY;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;
class SpTcolor;
class SpTtolerances;
struct SpTpickCANDIDATES;

// Compiles the lists of the body's faces and edges; without keep-old a body whose "mshIf"
// matches the document's fineness is left as it is. With keep-old the current ids are saved in
// "DisLst" and new ones compiled, which the restore puts back.
void buildBodyDisplayLists(SpTdbTOPent& body, double modelSize, double surfaceSize, bool keepOld);
void restoreBodyDisplayLists(SpTdbTOPent& body);
// The shaded triangles of the body's faces (in shell and face order) as their lists hold them,
// normal then point, 6 doubles a corner: the face mesher's, each closed shell's mesh closed at the
// corners' places. The faces must hold their tessellation (tessellateBodyFaces). outward, when
// given, gains per face whether its shell's triangles are closed and face out of what they enclose
// (their backs never show from outside).
std::vector<std::vector<double>> shadedFaceTriangles(SpTdbBODY& body, SpTtolerances& tol, std::vector<bool>* outward = nullptr);
void drawBody(SpTdbTOPent& body, SpTdrawPATH* path, SpTcolor* base);
// Names the body, its faces or its edges as the pick-type filters ask, each drawn with its list.
void drawBodyForSelection(SpTdbTOPent& body, SpTdrawPATH* path, SpTpickCANDIDATES* table);

// Takes the fineness record of the last build ("mshIf") off every body of the model while it
// lives and puts it back when it goes: the native file counts such working attributes as empty
// entries, so a model saved after it was drawn would differ from the same model never drawn.
class SpTmeshFINENESSaside {
public:
    explicit SpTmeshFINENESSaside(SpTdbMODEL* model);
    ~SpTmeshFINENESSaside();
    SpTmeshFINENESSaside(const SpTmeshFINENESSaside&) = delete;
    SpTmeshFINENESSaside& operator=(const SpTmeshFINENESSaside&) = delete;

private:
    struct Kept {
        SpTrefHOLDER<SpTdbTOPent> body;
        double fineness[2];
    };
    std::vector<Kept> kept;
};

// Registers the body's list build, restore and draw with the entity services.
void connectBodyDisplay();
