// What the model database asks of higher layers, as hooks they fill: the per-type format
// conversions and drawing operations of top entities, the display flags and list deletion,
// and the shell's part of replacing the model. Nothing here links against those layers.
#pragma once
#include <cstdint>

class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;
class SpTcolor;

// Opaque records of the translators and the display; their owners define them.
struct SpTigesOUTlist;
struct SpTigesCONTEXT;
class SpTvrmlLN;
class SpTviewMATRIX;
struct SpTpickCANDIDATES;

// The per-type operations that a translator or the display registers for a type code.
struct SpTentitySERVICES {
    void (*toIges)(SpTdbTOPent&, SpTigesOUTlist*, SpTigesCONTEXT*, SpTdrawPATH*) = nullptr;
    // The writer, an extra matrix applied after the path's transform (or null), the instance path
    // (or null) and the inherited colour (or null).
    void (*writeVrml)(SpTdbTOPent&, SpTvrmlLN*, const SpTviewMATRIX*, SpTdrawPATH*, SpTcolor*) = nullptr;
    void (*buildDisplayList)(SpTdbTOPent&, double modelSize, double surfaceSize, bool keep) = nullptr;
    void (*restoreDisplayList)(SpTdbTOPent&) = nullptr;
    void (*draw)(SpTdbTOPent&, SpTdrawPATH*, SpTcolor*) = nullptr;
    void (*drawForSelection)(SpTdbTOPent&, SpTdrawPATH*, SpTpickCANDIDATES*) = nullptr;
};

// The services of a type code (0 to 27); out-of-range codes share one empty record.
SpTentitySERVICES& entityServices(int32_t typeCode);

// Display and shell hooks; null members do nothing.
struct SpTdisplayHOOKS {
    // Set while the colour table holds translucent colours.
    void (*setTranslucentFlag)(bool on) = nullptr;
    // Deletes n OpenGL display lists from the first; only called for a non-zero first.
    void (*deleteDisplayLists)(uint32_t first, int32_t n) = nullptr;
    // The shell's resets when the model is replaced (operations, view state, display items).
    void (*onNewModel)() = nullptr;
    // Called before entities leave the model or the model is replaced, while they still exist:
    // the operations let go of what refers to them (the transform kept for undo).
    void (*beforeEntityRemoval)(SpTdbMODEL* model) = nullptr;
    // Compiles the whole-model display list of the model and answers its number (0: none).
    uint32_t (*compileModelList)(SpTdbMODEL& model) = nullptr;
    // The colour an entity is drawn with on a path (null: keep the current colour).
    SpTcolor* (*displayColor)(SpTdbTOPent&, SpTdrawPATH*, SpTcolor* current, bool& picked) = nullptr;
};
extern SpTdisplayHOOKS displayHooks;
