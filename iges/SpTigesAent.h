// The IGES entity class tree: SpTigesAobj, the directory-entry record SpTigesAent with its ten
// virtual slots, the family bases and SpTigesUNKNOWN, which stands in for what is not handled.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTattri.h"

class SpTanalyCRV;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
template <class T>
class SpTrefARRAY;
class SpTtolerances;
struct SpTboxREC;
class SpTcolor;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTviewMATRIX;
class SpTigesCOLORdefinition;
class SpTigesFILEctx;
class SpTigesLN;
class SpTigesPROPERTY;
class SpTigesTRANSFORMATIONmatrix;
class SpTviewMATRIX;
struct SpTboxREC;

// The type number of an unsupported entity is the IGES number plus this.
constexpr int32_t igesUnsupportedOffset = 5000;

// Records the source id and name of a model entity made by a conversion; the shell applies them
// after the read.
using SpTigesSOURCErecorder = std::function<void(const char16_t* sourceId, const char16_t* entityName)>;

class SpTigesAobj : public SpTrCOUNT {
public:
    explicit SpTigesAobj(int32_t type = 0) : typeNumber(type) {}
    // The IGES number, less the unsupported offset when that was added.
    int32_t igesType() const { return typeNumber >= igesUnsupportedOffset ? typeNumber - igesUnsupportedOffset : typeNumber; }
    bool isSupportedType() const { return typeNumber < igesUnsupportedOffset; }

    int32_t typeNumber;
    SpTattriLIST attributes;
};

class SpTigesAent : public SpTigesAobj {
public:
    // Passed as the type of the copy constructor: the source's type made unsupported.
    static constexpr int32_t unsupportedMark = -1;

    // From the first directory-entry line at the reader's cursor.
    explicit SpTigesAent(SpTigesLN& reader);
    // Built in memory (export side); added to the context's table when one is given.
    SpTigesAent(int32_t type, SpTigesFILEctx* context);
    // A copy of another entity's common part under the given type (or the unsupported mark).
    SpTigesAent(const SpTigesAent& source, SpTigesFILEctx* context, int32_t type);
    ~SpTigesAent() override;
    SpTigesAent& operator=(const SpTigesAent&) = delete;

    // Slots 1 to 9 (slot 0 is the destructor).
    virtual bool isCurve() const { return false; }
    virtual bool isSurface() const { return false; }
    virtual bool isGeometry() const { return false; }
    virtual bool isUnsupported() const { return false; }
    virtual SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
    {
        return nullptr;
    }
    virtual void toModelEntities(SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool topLevel,
                                 const SpTigesSOURCErecorder* recorder)
    {
    }
    virtual void validateReferences() {}
    virtual bool readParameters(SpTigesLN& reader) { return false; }
    virtual void writeParameters(SpTigesLN& writer) {}
    // Lets go of the counted entities this one holds, so that a file whose entities refer to
    // each other in a ring is freed with its table.
    virtual void dropCountedLinks();

    // Directory entry, parameter data and back pointers.
    void readDirectoryLine2(SpTigesLN& reader);
    void resolveDirectoryPointers(SpTigesFILEctx& context);
    void readParameterData(SpTigesLN& reader);
    void readBackPointers(SpTigesLN& reader);
    // The type read at the start of a parameter record; a mismatch skips the entity.
    int32_t checkParameterType(int32_t typeRead, SpTigesLN& reader);
    // Reads the record's first parameter and checks it as above.
    void readParameterType(SpTigesLN& reader);

    std::string entityName() const;
    // The directory entry of an entity that stands for a model entity in a write: a 124 for a
    // transform that is not the identity, label and subscript from the name (or a name property),
    // colour and level. The name and colour override the model entity's when given.
    void fillFromModel(SpTdbENTITY& model, const SpTviewMATRIX* transform, SpTigesFILEctx& context,
                       SpTcolor* color, const char16_t* name);
    void setTransformation(SpTigesTRANSFORMATIONmatrix* matrix);
    void setColorDefinition(SpTigesCOLORdefinition* color);
    void setLabel(const char* text);
    void setLineFont(int32_t pattern) { lineFontPattern = pattern; }
    // Shows the written entity in one more view: a second view turns the view field into a
    // views-visible associativity (402 form 3) listing every view before the entity.
    void addView(SpTigesAent* viewEntity);
    void invalidate() { valid = false; }
    int32_t effectiveLevel() const;
    bool isGroupMember() const;
    void reportError(int32_t message);
    void reportWarning(int32_t message);
    // A definition-space point and vectors (each of three doubles) into model space by the
    // entity's transformation; the vectors by its rotation part only.
    void toModelSpace(double* point, double* vectors, int vectorCount);

    // Status digits BBSSUUHH.
    int32_t blankStatus() const { return statusPair(3); }
    int32_t subordinateSwitch() const { return statusPair(2); }
    int32_t entityUse() const { return statusPair(1); }
    int32_t hierarchy() const { return statusPair(0); }
    bool isBlanked() const { return blankStatus() == 1; }
    bool isDependent() const { return subordinateSwitch() == 1 || subordinateSwitch() == 3; }
    void setBlanked() { setStatusPair(3, 1); }
    void makePhysicallyDependent() { setStatusPair(2, 1); }
    void markLogicallyDependent();
    void setEntityUse(int32_t use) { setStatusPair(1, use); }
    void setHierarchy(int32_t h) { setStatusPair(0, h); }

    int32_t formNumber = 0;
    int32_t deNumber = 0;
    int32_t parameterPointer = 0;
    SpTigesAent* structureEntity = nullptr;
    int32_t lineFontPattern = 0;
    SpTigesAent* lineFontDefinition = nullptr;
    int32_t level = 0;
    SpTigesPROPERTY* definitionLevels = nullptr;
    SpTigesAent* view = nullptr;
    SpTigesTRANSFORMATIONmatrix* transformation = nullptr;  // counted
    SpTigesAent* labelDisplay = nullptr;
    int32_t status = 0;
    int32_t lineWeight = 0;
    int32_t colorNumber = 0;
    SpTigesCOLORdefinition* colorDefinition = nullptr;  // counted
    int32_t parameterLineCount = 0;
    char label[9] = {};
    int32_t subscript = 0;
    bool valid = false;
    SpTgenLIST<SpTigesAent*> associativities;
    SpTgenLIST<SpTigesAent*> properties;
    int32_t tableIndex = 0;
    SpTigesFILEctx* fileContext = nullptr;
    // Set once a parameter record was read for the entity: a second one is refused.
    bool parametersRead = false;

private:
    int32_t statusPair(int32_t pair) const;
    void setStatusPair(int32_t pair, int32_t value);
};

// Family bases. The curve base adds slots 10 to 20: questions answered in the entity's own
// definition space, and its B-spline form (SpTigesCURVES.h holds the classes).
class SpTigesAcrv : public SpTigesAent {
public:
    using SpTigesAent::SpTigesAent;
    bool isCurve() const override { return true; }
    // Every curve but copious data converts through makeModelCurve.
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    // Slots 10 to 19. Points are three doubles; evalPoint writes the point and, when asked, the
    // first derivative after it.
    virtual bool isSimpleCurve() const { return false; }
    virtual bool isClosed() const { return false; }
    // The B-spline form runs over the same parameters as the entity.
    virtual bool keepsParamAsBspline() const { return false; }
    virtual double paramLength() const { return 0.0; }
    virtual double startParam() const { return 0.0; }
    virtual double endParam() const { return 1.0; }
    virtual void startPoint(double* /*point*/) const {}
    virtual void endPoint(double* /*point*/) const {}
    virtual void evalPoint(double /*t*/, bool /*derivative*/, double* /*out*/) const {}
    virtual void addToBox(SpTboxREC* /*box*/) const {}
    // Slot 20: a new curve (the caller's reference) or null. With pieces, a composite appends
    // its pieces there (a reference each) and answers null. closedHint makes an arc whole.
    virtual SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                           bool closedHint);

    // The slots above with the entity's own transformation applied.
    void startPointInModel(double* point) const;
    void endPointInModel(double* point) const;
    void evalInModel(double t, bool derivative, double* out) const;
    void addToBoxInModel(SpTboxREC* box) const;
    bool isPolyline() const;
    // Two points of dimension 2 or 3 coincide within the file's relative or absolute resolution.
    bool endsCoincide(const double* p, const double* q, int dimension) const;
    // Slot 20 behind the validity gate, then the transformation and a requested reversal.
    SpTgeomBSPLcrv* toModelBspline(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint);
    // A model B-spline curve or composite named after the entity, or null.
    SpTdbTOPent* makeModelCurve(SpTdbMODEL* model, const SpTigesSOURCErecorder* recorder);
    // Circle of an arc and line of a line, in model space; other curves: what the recogniser
    // finds in their B-spline form. A new form (count 0) or null.
    SpTanalyCRV* analyticForm(SpTgeomBSPLcrv* bspline, SpTtolerances& tol, bool restrictDegree) const;
    // The entity's name; a composite's curve members' names, nested composites flattened.
    virtual void collectMemberNames(std::vector<std::u16string>& names);
    // The curve, given in the surface's parameter space, as degree-2 p-curves split at its kinks,
    // its ends clamped into the surface's knot ranges; false (out emptied) when a piece fails.
    bool toSurfacePcurves(SpTgeomBSPLsrf& surface, SpTrefARRAY<SpTgeomBSPLcrv>& out);

protected:
    // The absolute resolution of the entity's file (Global parameter 19); 0 without a file.
    double absoluteResolution() const;
};

class SpTgeomBSPLsrf;
class SpTdbLOOP;
template <class T>
class SpTbasicARRAY;

class SpTigesAsrf : public SpTigesAent {
public:
    using SpTigesAent::SpTigesAent;
    bool isSurface() const override { return true; }
    // A top-level model surface of slot 15 (IgesSurfaceConversion.cpp).
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    // Slot 10: model-space curves along a curve given in the entity's parameter space, appended
    // to out with a reference each; surface is the entity's B-spline form. False on failure (what
    // was appended stays).
    virtual bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                           SpTgeomBSPLsrf* surface)
    {
        return false;
    }

    // Slot 11: the B-spline surface of slot 15 keeps the entity's (u, v), so the entity's
    // parameter-space curves are also the B-spline surface's.
    virtual bool keepsParamAsBspline() { return false; }
    // Slot 12: an offset surface on this base may map its parameter-space curves.
    virtual bool isSimpleSurface() { return false; }
    // Slot 13: out is the point, then dS/du and dS/dv for order 1 (nine doubles).
    virtual bool evalPoint(const double* uv, int order, double* out) { return false; }
    // Slot 14: a new patch of the entity's definition space just large enough for the model-space
    // loops, or null; surfaces with an extent of their own answer slot 15.
    virtual SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) { return toBsplineSurface(); }
    // Slot 15: a new B-spline surface of the entity's own extent, or null.
    virtual SpTgeomBSPLsrf* toBsplineSurface() { return nullptr; }

    // Slot 13 with the entity's transformation: the point as a point, derivatives by its rotation.
    bool evalInModel(const double* uv, int order, double* out);
    // Slot 15 for a valid entity, transformed; one progress step.
    SpTgeomBSPLsrf* modelBsplineSurface();
    // Slot 14 the same way.
    SpTgeomBSPLsrf* modelBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops);
    // The inverse of the entity's transformation into m; false (m untouched) without one. A
    // singular matrix gives the identity.
    bool inverseTransformation(SpTviewMATRIX& m);
    // The scale and the parameter lengths of curve-on-surface interpolation.
    virtual double interpolationSize() { return 1.0; }
    virtual double paramLength(int direction) { return 1.0; }
};

class SpTigesAgeom : public SpTigesAent {
public:
    using SpTigesAent::SpTigesAent;
    bool isGeometry() const override { return true; }
};

class SpTigesAstruct : public SpTigesAent {
public:
    using SpTigesAent::SpTigesAent;
};

class SpTigesAannot : public SpTigesAent {
public:
    using SpTigesAent::SpTigesAent;
};

// What the reader keeps of an entity whose type or form is not handled: its directory entry.
class SpTigesUNKNOWN : public SpTigesAent {
public:
    using SpTigesAent::SpTigesAent;
    bool isUnsupported() const override { return true; }
    bool readParameters(SpTigesLN& reader) override { return true; }

    SpTgenLIST<SpTstr> lines;
};

// Clears the entity's slot in its file's table and destroys it at once.
void discardEntity(SpTigesAent* entity);
// addView on every entity of the list.
void addViewToEntities(const SpTrefLIST<SpTigesAent>& entities, SpTigesAent* viewEntity);
