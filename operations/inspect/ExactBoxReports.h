// Get Extends: the exact bounding box of everything shown or of picked objects, in the axes of
// the active coordinate system, drawn as a cosmetic box and logged with its corners and volume.
#pragma once
#include "display/pick/SpToper.h"

struct SpTboxREC;

class SpTinspectMODELbbox : public SpToper {
public:
    SpTinspectMODELbbox();
    bool execute() override;
};

class SpTinspectOBJECTbbox : public SpToper {
public:
    SpTinspectOBJECTbbox();
    bool execute() override;
};

// The shown model's box: false, with "Bounding box is empty" logged, when it has none.
bool reportModelExactBox(bool draw, SpTboxREC& out);
// The box holding every pick of the operation's first argument, logged without an empty test.
void reportPickedExactBox(const SpToper& operation, bool draw, SpTboxREC& out);

void registerExactBoxCommands();
