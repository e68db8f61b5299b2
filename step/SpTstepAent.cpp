// Entity bases: reading, resolving and writing generic and complex instances, the skip
// instance and the converted-entity cache.
#include "step/SpTstepAent.h"

#include "foundation/SpTmsgLOG.h"
#include "step/SpTstepLN.h"
#include "step/SpTstepREADctx.h"

void SpTstepAent::resolve(SpTstepREADctx&) {}

void SpTstepAent::readParameters(SpTstepLN& in)
{
    in.skipRecord();
}

void SpTstepAent::writeComplexPart(SpTstepLN&) {}

namespace {

void writeKeyword(SpTstepLN& out, int32_t code)
{
    out.writeText(out.keywordOf(code));
}

void writeNumberEquals(SpTstepLN& out, int32_t number)
{
    out.writeRefNumber(number);
    out.writeText("=");
}

} // namespace

void SpTstepAent::beginRecord(SpTstepLN& out, int32_t number) const
{
    writeNumberEquals(out, number);
    writeKeyword(out, typeCode);
    out.writeText("(");
}

void SpTstepAent::endRecord(SpTstepLN& out)
{
    out.writeText(");");
    out.flushLine();
}

// ---- Generic entities ----

SpTstepGENent::~SpTstepGENent()
{
    deleteStepItems(parameters);
}

void SpTstepGENent::readParameters(SpTstepLN& in)
{
    in.readGenericParameters(*this);
}

void SpTstepGENent::writeComplexPart(SpTstepLN& out)
{
    writeKeyword(out, typeCode);
    out.writeItemList(parameters);
}

void SpTstepGENent::writeRecord(SpTstepLN& out, int32_t number)
{
    writeNumberEquals(out, number);
    writeComplexPart(out);
    out.writeText(";");
    out.flushLine();
}

// ---- Complex instances ----

SpTstepCMPLXent::~SpTstepCMPLXent()
{
    if (parts.borrowed)
        return;
    for (int32_t i = 0; i < parts.count; ++i)
        delete parts[i];
}

void SpTstepCMPLXent::readParameters(SpTstepLN& in)
{
    in.readComplexParts(*this);
}

void SpTstepCMPLXent::writeRecord(SpTstepLN& out, int32_t number)
{
    writeNumberEquals(out, number);
    out.writeText("(");
    for (int32_t i = 0; i < parts.count; ++i)
        if (parts[i])
            parts[i]->writeComplexPart(out);
    endRecord(out);
}

SpTstepAent* SpTstepCMPLXent::findPart(int32_t code) const
{
    for (int32_t i = 0; i < parts.count; ++i)
        if (parts[i] && parts[i]->typeCode == code)
            return parts[i];
    return nullptr;
}

// ---- Name and references ----

void SpTstepMETAent::resolve(SpTstepREADctx& ctx)
{
    for (int32_t i = 0; i < refs.count; ++i)
        ctx.addBackReference(refs[i], this);
}

bool SpTstepMETAent::readBase(SpTstepLN& in)
{
    if (!in.expectOpen())
        return false;
    in.readOptionalString(name);
    in.skipPastComma();
    in.readRefList(refs);
    return true;
}

void SpTstepMETAent::readParameters(SpTstepLN& in)
{
    readBase(in);
}

void SpTstepSHAPErepresentation::readParameters(SpTstepLN& in)
{
    if (!readBase(in))
        return;
    in.skipPastComma();
    in.readRef(context);
}

void SpTstepMARKERpart::readParameters(SpTstepLN& in)
{
    if (in.expectOpen())
        in.skipRecord();
}

// ---- The skip instance ----

SpTstepAent* stepSkipInstance()
{
    static SpTstepDOnotPROCESSent skip;
    return &skip;
}

// ---- Converted-entity cache ----

namespace {

struct CachedEntity {
    SpTstepAent* entity = nullptr;
    SpTrCOUNT** slot = nullptr;
    bool operator==(const CachedEntity& other) const { return entity == other.entity && slot == other.slot; }
};

SpTbasicARRAY<CachedEntity>& convertedCache()
{
    static SpTbasicARRAY<CachedEntity> cache(100);
    return cache;
}

} // namespace

void cacheConvertedEntity(SpTstepAent* entity, SpTrCOUNT** slot)
{
    convertedCache().append(CachedEntity{entity, slot});
}

void clearConvertedEntityCache()
{
    auto& cache = convertedCache();
    for (int32_t i = cache.count - 1; i >= 0; --i) {
        if (SpTrCOUNT** slot = cache[i].slot) {
            SpTrCOUNT::release(*slot);
            *slot = nullptr;
        }
    }
    cache = SpTbasicARRAY<CachedEntity>(100);
}

int32_t convertedEntityCacheCount()
{
    return convertedCache().count;
}

void logStepWarning(const char16_t* text)
{
    msgLog.appendWarningTag().appendText(text).endLine();
}
