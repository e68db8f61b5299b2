// Small concrete entities for the model database tests: a point-set entity of any top type,
// an assembly instance whose definition is its own member list, and a body with set counts.
#pragma once
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/EntityFactory.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qvxtest {

// A top entity made of points; its box is cached.
class PointsEntity : public SpTdbTOPent {
public:
    PointsEntity(int32_t typeCode, SpTdbMODEL* model, std::vector<double> xyz = {})
        : SpTdbTOPent(typeCode, model), points(std::move(xyz))
    {
        if (model) setName(&model->names, nullptr);
    }
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override { return new PointsEntity(type, target, points); }
    SpTboxREC* getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*) override
    {
        callerFrees = false;
        makeEmptyBox(box, 3);
        for (size_t i = 0; i + 2 < points.size(); i += 3) extendBoxByPoint(&box, &points[i]);
        return &box;
    }
    void transform(const SpTviewMATRIX& m) override
    {
        ++transformCalls;
        for (size_t i = 0; i + 2 < points.size(); i += 3) m.transformPoint(&points[i]);
    }
    std::vector<double> points;
    SpTboxREC box;
    int transformCalls = 0;
};

// An instance whose definition is its own member list (shared definitions: share the members).
class TestInstance : public SpTdbTOPent {
public:
    explicit TestInstance(SpTdbMODEL* model) : SpTdbTOPent(kTypeAssembly, model)
    {
        if (model) setName(&model->names, nullptr);
    }
    void add(SpTdbTOPent* member) { members.append(member); }
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override
    {
        auto* box = new SpTboxREC(3);
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) widenBoxByEntity(*box, it.item(), visibleOnly, path);
        callerFrees = true;
        return box;
    }
    void getBoundingBoxes(SpTboxREC& all, SpTboxREC& surfaces) override
    {
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) {
            SpTdbTOPent* m = it.item();
            if (m->type == kTypeAssembly) {
                m->getBoundingBoxes(all, surfaces);
                continue;
            }
            widenBoxByEntity(all, m, false, nullptr);
            if (m->type == kTypeBody || m->type == kTypeSurface) widenBoxByEntity(surfaces, m, false, nullptr);
        }
    }
    void transform(const SpTviewMATRIX& m) override
    {
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) it.item()->transform(m);
    }
    void scaleUniformOnce(double f) override
    {
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) it.item()->scaleUniformOnce(f);
    }
    void clearTransformedMark() override
    {
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) it.item()->clearTransformedMark();
    }
    SpTrefLIST<SpTdbTOPent>* definitionMembers() const override { return const_cast<SpTrefLIST<SpTdbTOPent>*>(&members); }
    int32_t nestingDepth() const override
    {
        int32_t depth = 1;
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();)
            depth = std::max(depth, 1 + it.item()->nestingDepth());
        return depth;
    }
    SpTdbTOPent* findFirstOfTypeBelow(int32_t code, SpTdrawPATH& path) override
    {
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();)
            if (it.item()->type == code) return it.item();
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) {
            if (it.item()->type != kTypeAssembly) continue;
            path.push(it.item());
            if (SpTdbTOPent* found = it.item()->findFirstOfTypeBelow(code, path)) return found;
            path.pop();
        }
        return nullptr;
    }
    SpTrefLIST<SpTdbTOPent> members;

protected:
    void visitPathChildren(const SpTdrawPATH* prefix, const SpTpathVISITOR& visit) override
    {
        SpTdrawPATH extended(prefix);
        extended.push(this);
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();) visit(it.item(), &extended);
    }
};

// A body with given kind and faces per shell.
class BodyEntity : public PointsEntity {
public:
    BodyEntity(SpTdbMODEL* model, int32_t bodyKind, std::vector<int32_t> facesPerShell, std::vector<double> xyz = {})
        : PointsEntity(kTypeBody, model, std::move(xyz)), kind(bodyKind), shells(std::move(facesPerShell))
    {
    }
    bool getBodyCounts(int32_t& k, int32_t& n, int32_t& first, int32_t& faces) const override
    {
        k = kind;
        n = static_cast<int32_t>(shells.size());
        first = shells.empty() ? 0 : shells[0];
        faces = 0;
        for (int32_t f : shells) faces += f;
        return true;
    }
    int32_t kind;
    std::vector<int32_t> shells;
};

// Puts a registered entity into an instance's definition and out of the entity array.
template <class T>
T* addMember(SpTdbMODEL& model, TestInstance* owner, T* entity)
{
    owner->add(entity);
    model.releaseEntitySlot(entity);
    return entity;
}

// Keeps the entity makers and the attribute records of the native file as they were when it
// was made, whatever a test registers meanwhile: tests see only what they set themselves.
class MakerSnapshot {
public:
    MakerSnapshot() : io(nativeAttributeIo)
    {
        for (int32_t code = 0; code < kTypeTableSize; ++code) makers[code] = entityMakerOf(code);
    }
    ~MakerSnapshot()
    {
        for (int32_t code = 0; code < kTypeTableSize; ++code) registerEntityMaker(code, makers[code]);
        nativeAttributeIo = io;
    }
    MakerSnapshot(const MakerSnapshot&) = delete;
    MakerSnapshot& operator=(const MakerSnapshot&) = delete;

private:
    std::array<SpTentityMAKER, kTypeTableSize> makers{};
    SpTnativeATTRIBUTEio io;
};

} // namespace qvxtest
