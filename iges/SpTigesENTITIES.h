// The IGES entity classes the factory makes, one per supported type number. Classes whose
// parameter reader is not written yet check their record's type and skip the rest of it: they
// count as supported but stay invalid, so nothing converts them.
#pragma once
#include <vector>

#include "iges/SpTigesAent.h"
#include "iges/SpTigesANNOTATION.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "iges/SpTigesSURFACES.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesBREP.h"
#include "iges/SpTigesTRIMMED.h"

template <class Base>
class SpTigesPENDING : public Base {
public:
    using Base::Base;
    bool readParameters(SpTigesLN& reader) override
    {
        int32_t type = 0;
        reader.readInt(type);
        this->checkParameterType(type, reader);
        return false;
    }
};


// Surfaces: SpTigesSURFACES.h and SpTigesBSPLSRF.h; trimmed and bounded surfaces: SpTigesTRIMMED.h.

// Point and direction.
class SpTigesSUBFIGUREdefinition;
class SpTigesPOINT : public SpTigesAgeom {
public:
    using SpTigesAgeom::SpTigesAgeom;
    ~SpTigesPOINT() override;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;
    // Writer side: the point of an entity built here, physically dependent, without a symbol.
    static SpTigesPOINT* fromPoint(const double* p, SpTigesFILEctx& context);

    double point[3] = {};
    // Counted; only a subfigure definition is kept.
    SpTigesSUBFIGUREdefinition* displaySymbol = nullptr;
};
class SpTigesDIRECTION : public SpTigesAgeom {
public:
    using SpTigesAgeom::SpTigesAgeom;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    // Writer side: the direction of an entity built here, physically dependent.
    static SpTigesDIRECTION* fromVector(const double* v, SpTigesFILEctx& context);

    double direction[3] = {};
};

// Structure entities, subfigures and external references: SpTigesSTRUCTURE.h.

// Annotation and drawings: SpTigesANNOTATION.h.

// B-rep solids: SpTigesBREP.h.

// A new entity of the class that the type number of the first directory-entry line at the
// reader's cursor names; an SpTigesUNKNOWN (type + 5000) for any other number. Never null.
SpTigesAent* createIgesEntity(SpTigesLN& reader);
