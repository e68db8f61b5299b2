// Model notes as the kernel's label entities and back: a note without leaders as a text label,
// one with leaders as a general label holding its text and one leader entity per leader record.
#pragma once

class ENTITY;
class SpTacisGENLABEL;
class SpTacisLEADER;
class SpTacisTEXT;
class SpTdbLABELandSYMBOL;
class SpTdbLEADERdata;
class SpTdbMODEL;
class SpTviewMATRIX;

// The text label of the note's lines: its placement is the first line's axes, then the given
// placement; each line's start is kept in those axes. Runs inside the caller's API block.
SpTacisTEXT* acisTextOfNote(const SpTdbLABELandSYMBOL& note, const SpTviewMATRIX& placement);
SpTacisLEADER* acisLeaderOf(const SpTdbLEADERdata& record);
// The note's kernel label, or null for a note without text lines. A note inside an instance is
// placed by its own placement, then the occurrence's matrix (when given); leaders go with it.
ENTITY* noteToAcisLabel(const SpTdbLABELandSYMBOL& note, const SpTviewMATRIX* occurrence = nullptr);

// Model notes made in (and registered with) the model: a text label gives a plain note, a
// general label a general note with its leader records.
SpTdbLABELandSYMBOL* acisTextToNote(const SpTacisTEXT& text, SpTdbMODEL* model, const char16_t* name);
SpTdbLABELandSYMBOL* acisGeneralLabelToNote(const SpTacisGENLABEL& label, SpTdbMODEL* model, const char16_t* name);
