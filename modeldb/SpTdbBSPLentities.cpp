// Curve and surface entities and the B-spline wrappers.
#include "modeldb/SpTdbBSPLentities.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/BsplineRecords.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdimGROUP.h"

#include <utility>

namespace {

// Holds the new geometry before letting go of the old, so passing the same object is safe.
template <class G>
void replaceHeld(G*& slot, G* fresh)
{
    // A null fresh pointer is passed on as it comes: the copy constructors hand one over when
    // their source has no geometry.
    SpTrCOUNT::addRef(fresh);
    // The slot already holds the new pointer when the old reference is dropped, so code that runs
    // during the release does not find the old object in it.
    SpTrCOUNT::release(std::exchange(slot, fresh));
}

// Does nothing for list 0, which is how an entity without lists starts, or while no delete hook is
// installed.
void deleteLists(uint32_t first, int32_t n)
{
    if (first != 0 && displayHooks.deleteDisplayLists) displayHooks.deleteDisplayLists(first, n);
}

// The geometry record read into a holder: a reference is added to what was read.
template <class G, bool (*Read)(SpTdbREADstream&, G*&)>
bool readHeld(SpTdbREADstream& in, G*& slot)
{
    // The record is read into a local, so a failed read leaves the slot and its reference as they
    // were.
    G* read = nullptr;
    if (!Read(in, read)) return false;
    replaceHeld(slot, read);
    return true;
}

// Stands in for the cached box of an entity without geometry. It is new on each call, so
// callerFrees is set and the caller must delete it.
SpTboxREC* emptyBox(bool& callerFrees)
{
    callerFrees = true;
    return new SpTboxREC(3);
}

} // namespace

// ---- SpTdbTOPbsplCRV ---------------------------------------------------------------------

SpTdbTOPbsplCRV::SpTdbTOPbsplCRV() : SpTdbTOPent(kTypeCurve, nullptr) {}

// Without a model the name argument is ignored here, since the names live in the model's registry.
SpTdbTOPbsplCRV::SpTdbTOPbsplCRV(SpTgeomBSPLcrv* c, SpTdbMODEL* model, const char16_t* name)
    : SpTdbTOPent(kTypeCurve, model)
{
    setCurve(c);
    if (model) setName(&model->names, name);
}

// The new curve is handed over without a reference of its own; the one that setCurve adds is the
// one the destructor releases. The display list is not copied, so the copy cannot delete the
// source's list.
SpTdbTOPbsplCRV::SpTdbTOPbsplCRV(const SpTdbTOPbsplCRV& source, SpTdbMODEL* model)
    : SpTdbTOPbsplCRV(source.curve ? new SpTgeomBSPLcrv(*source.curve) : nullptr, model, nullptr)
{
    copyTopEntityLook(source, *this);
}

SpTdbTOPbsplCRV::~SpTdbTOPbsplCRV()
{
    SpTrCOUNT::release(std::exchange(curve, nullptr));
    deleteLists(displayList, 1);
}

void SpTdbTOPbsplCRV::setCurve(SpTgeomBSPLcrv* newCurve)
{
    replaceHeld(curve, newCurve);
}

// The order is base record, curve, the two settings as one block of eight bytes, then the group
// reference. readNative takes them back in this order, so both must change together.
bool SpTdbTOPbsplCRV::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbTOPent::writeNative(out) || !writeBsplineCurve(out, curve)) return false;
    const int32_t settings[2] = {lineFont, secondSetting};
    out.writeBytes(settings, sizeof settings);
    return writeDimGroupRef(dimGroup, out, ownerModel);
}

bool SpTdbTOPbsplCRV::readNative(SpTdbREADstream& in)
{
    // The record carries no display list, so the entity starts without one.
    displayList = 0;
    if (!SpTdbTOPent::readNative(in) || !readHeld<SpTgeomBSPLcrv, readBsplineCurve>(in, curve)) return false;
    int32_t settings[2] = {1, 2};
    if (!in.readBytes(settings, sizeof settings)) return false;
    lineFont = settings[0];
    secondSetting = settings[1];
    // Records older than version 110 end at the settings, and dimGroup then keeps its value.
    if (in.version() >= 110) dimGroup = readDimGroupRef(in);
    // readDimGroupRef returns a pointer and no status, so a stream that ended too early is caught
    // here.
    return !in.overrun();
}

SpTdbTOPent* SpTdbTOPbsplCRV::cloneInto(SpTdbMODEL* target)
{
    return new SpTdbTOPbsplCRV(*this, target);
}

// The caller must look at callerFrees before deleting: the box of a curve belongs to the curve,
// and only the empty one is handed over. The visibility flag and the path play no part.
SpTboxREC* SpTdbTOPbsplCRV::getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*)
{
    if (!curve) return emptyBox(callerFrees);
    callerFrees = false;
    return curve->getBoundingBox();
}

void SpTdbTOPbsplCRV::transform(const SpTviewMATRIX& matrix)
{
    removeAttribute(attributes, "disLst");
    // The curve is moved in place, so every other holder of the same counted curve sees it moved
    // too.
    if (curve) curve->transform(matrix, true);
}

// ---- SpTdbTOPbsplSRF ---------------------------------------------------------------------

SpTdbTOPbsplSRF::SpTdbTOPbsplSRF() : SpTdbTOPent(kTypeSurface, nullptr) {}

SpTdbTOPbsplSRF::SpTdbTOPbsplSRF(SpTgeomBSPLsrf* s, SpTdbMODEL* model, const char16_t* name)
    : SpTdbTOPent(kTypeSurface, model)
{
    setSurface(s);
    if (model) setName(&model->names, name);
}

// Goes through cloneBsplSurface because the plain copy constructor would cut a derived surface
// down to its base class.
SpTdbTOPbsplSRF::SpTdbTOPbsplSRF(const SpTdbTOPbsplSRF& source, SpTdbMODEL* model)
    : SpTdbTOPbsplSRF(source.surface ? cloneBsplSurface(*source.surface) : nullptr, model, nullptr)
{
    copyTopEntityLook(source, *this);
}

SpTdbTOPbsplSRF::~SpTdbTOPbsplSRF()
{
    SpTrCOUNT::release(std::exchange(surface, nullptr));
    // A surface owns two lists in a row: with displayList 7 both 7 and 8 are deleted.
    deleteLists(displayList, 2);
}

void SpTdbTOPbsplSRF::setSurface(SpTgeomBSPLsrf* newSurface)
{
    replaceHeld(surface, newSurface);
}

bool SpTdbTOPbsplSRF::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbTOPent::writeNative(out) && writeBsplineSurface(out, surface);
}

// The base record must be read first, because it stands before the surface in the stream; if it
// fails, the surface is not tried and the held one stays.
bool SpTdbTOPbsplSRF::readNative(SpTdbREADstream& in)
{
    displayList = 0;
    return SpTdbTOPent::readNative(in) && readHeld<SpTgeomBSPLsrf, readBsplineSurface>(in, surface);
}

SpTdbTOPent* SpTdbTOPbsplSRF::cloneInto(SpTdbMODEL* target)
{
    return new SpTdbTOPbsplSRF(*this, target);
}

SpTboxREC* SpTdbTOPbsplSRF::getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*)
{
    if (!surface) return emptyBox(callerFrees);
    callerFrees = false;
    return surface->getBoundingBox();
}

// Like the curve, the surface is changed in place for all who hold it.
void SpTdbTOPbsplSRF::transform(const SpTviewMATRIX& matrix)
{
    removeAttribute(attributes, "disLst");
    if (surface) surface->transform(matrix);
}

// ---- wrappers ----------------------------------------------------------------------------

SpTdbBSPLcrv::SpTdbBSPLcrv() : SpTdbENTITY(kTypeNurbsCrv) {}

// Takes a name registry where the top entities take a model. The registry is passed to setName
// even when null, which happens when a composite is copied without a model.
SpTdbBSPLcrv::SpTdbBSPLcrv(SpTgeomBSPLcrv* c, SpTdbNAMEregistry* registry, const char16_t* name)
    : SpTdbENTITY(kTypeNurbsCrv)
{
    setName(registry, name);
    setCurve(c);
}

// Copies the geometry only. The colour is left out, so the copy constructor of SpTdbCOMPOSITE sets
// it on each segment itself.
SpTdbBSPLcrv::SpTdbBSPLcrv(const SpTdbBSPLcrv& source, SpTdbNAMEregistry* registry)
    : SpTdbBSPLcrv(source.curve ? new SpTgeomBSPLcrv(*source.curve) : nullptr, registry, nullptr)
{
}

SpTdbBSPLcrv::~SpTdbBSPLcrv()
{
    SpTrCOUNT::release(std::exchange(curve, nullptr));
}

void SpTdbBSPLcrv::setCurve(SpTgeomBSPLcrv* newCurve)
{
    replaceHeld(curve, newCurve);
}

bool SpTdbBSPLcrv::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbENTITY::writeNative(out) && writeBsplineCurve(out, curve);
}

// When the curve record fails, the curve held before stays, though the base part has been read by
// then.
bool SpTdbBSPLcrv::readNative(SpTdbREADstream& in)
{
    return SpTdbENTITY::readNative(in) && readHeld<SpTgeomBSPLcrv, readBsplineCurve>(in, curve);
}

SpTdbBSPLsrf::SpTdbBSPLsrf() : SpTdbENTITY(kTypeNurbsSrf) {}

SpTdbBSPLsrf::~SpTdbBSPLsrf()
{
    SpTrCOUNT::release(std::exchange(surface, nullptr));
}

// Adds a reference to the new surface before releasing the old one, so the caller keeps its own
// reference.
void SpTdbBSPLsrf::setSurface(SpTgeomBSPLsrf* newSurface)
{
    replaceHeld(surface, newSurface);
}

bool SpTdbBSPLsrf::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbENTITY::writeNative(out) && writeBsplineSurface(out, surface);
}

bool SpTdbBSPLsrf::readNative(SpTdbREADstream& in)
{
    return SpTdbENTITY::readNative(in) && readHeld<SpTgeomBSPLsrf, readBsplineSurface>(in, surface);
}
