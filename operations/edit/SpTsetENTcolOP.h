// Colouring: the current colour given to picked objects or faces (View 32899, 32900), to an
// object or face by name (32902) or by source id (32901), to every entity of a kind (32903,
// 33073-33075); horizontal faces coloured by height (33072) and two-sided colouring (32798).
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTcolor;
class SpTdbENTITY;
class SpTdbTOPent;
class SpTdrawPATH;

class SpTsetENTcolOP : public SpToper {
public:
    // Mode 1 picks objects and assembly components, mode 2 faces.
    explicit SpTsetENTcolOP(int32_t mode);
    bool execute() override;
};

class SpTcolorBYname : public SpToper {
public:
    SpTcolorBYname();
    bool execute() override;
};

class SpTcolorBYsourceID : public SpToper {
public:
    SpTcolorBYsourceID();
    bool execute() override;
};

// Colours one occurrence (a non-empty path) or the entity everywhere (no path).
void colorPickedOccurrence(const SpTdrawPATH* path, SpTdbENTITY* entity, SpTcolor* color);
// Every body inside the instance's definition, for all its occurrences.
void colorBodiesUnderInstance(SpTdbTOPent* instance, SpTcolor* color, SpTdrawPATH& path);
// The current colour to every top entity of the type (27: every type) and to the drawings'
// members of it; type 11 also reaches the bodies inside assemblies.
void colorAllOfType(int32_t type);
// Horizontal planar faces in the active coordinate system, one predefined colour per height.
void colorFacesByZLevel();
// Flips two-sided colouring; turned off, back sides show grey and Boundary Wire gives way to
// Shaded Edge, which shows them.
void toggleColorTwoSides();

// The view's material colouring for the switch: both sides follow the colour, or the front only
// over a grey current colour. Null while no view draws.
struct SpTtwoSidedCOLORhooks {
    void (*applyMaterialSides)(bool bothSides) = nullptr;
};
extern SpTtwoSidedCOLORhooks twoSidedColoringHooks;

// The colour commands and the title ids of the three operations.
void registerColorCommands();
