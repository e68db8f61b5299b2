// The Assembly menu: Flatten copies every part of a picked occurrence where it is shown, Duplicate
// makes a new top-level assembly placed where the occurrence is, Extract Parts copies each
// distinct part once in its definition's coordinates; the picked assembly never changes.
#pragma once
#include "display/pick/SpToper.h"
#include "foundation/SpTgenLIST.h"

class SpTdbINSTANCE;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;

// What the three share: one picked instance (the path above it gives its place), the copies the
// run made, kept in `createdEntities`, and the model's ready flag cleared while they are made.
class SpTassemblyCOPYop : public SpToper {
public:
    SpTassemblyCOPYop(int32_t titleId, int32_t promptId);
    // False when no instance was picked.
    bool execute() final;
    SpTrefLIST<SpTdbTOPent> createdEntities;

protected:
    // The new top entities into made; the path is null at the top level.
    virtual void makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH* path, SpTdbMODEL& model,
                            SpTrefLIST<SpTdbTOPent>& made) = 0;
    virtual void logResult() = 0;
};

class SpTinstantiateOP : public SpTassemblyCOPYop {
public:
    SpTinstantiateOP();

protected:
    void makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH* path, SpTdbMODEL& model,
                    SpTrefLIST<SpTdbTOPent>& made) override;
    void logResult() override;
};

class SpTcopyASSEMBLYop : public SpTassemblyCOPYop {
public:
    SpTcopyASSEMBLYop();

protected:
    void makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH* path, SpTdbMODEL& model,
                    SpTrefLIST<SpTdbTOPent>& made) override;
    void logResult() override;
};

// Refits the view, keeping its orientation, when the copies lie outside what was displayed.
class SpTextractPARTSop : public SpTassemblyCOPYop {
public:
    SpTextractPARTSop();

protected:
    void makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH* path, SpTdbMODEL& model,
                    SpTrefLIST<SpTdbTOPent>& made) override;
    void logResult() override;
};

// Moves a transform that is not the identity into the members of the instance's definition: a
// nested instance takes its own followed by it, any other member is transformed; the instance is
// left with none.
void pushTransformToMembers(SpTdbINSTANCE* instance);
// The instance's definition members become top-level entities again where they are shown; the
// definition is left empty and the caller removes the instance.
void dissolveInstance(SpTdbINSTANCE* instance, SpTdbMODEL* model);

// Flatten 32848, Duplicate 32849, Extract Parts 32850 and their title ids.
void registerAssemblyCommands();
