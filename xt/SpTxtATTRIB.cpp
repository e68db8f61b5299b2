// Fields and references of the XT list and attribute nodes.
#include "xt/SpTxtATTRIB.h"

#include <algorithm>
#include <unordered_set>

#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"

namespace {

constexpr int32_t blockCode = 74;
constexpr int32_t identifierCode = 79;
constexpr int32_t definitionCode = 80;
constexpr int32_t attribCode = 81;
constexpr int32_t featureCode = 90;
// A tab escape in character values stands for this many blanks.
constexpr int32_t tabWidth = 9;

const char* const blockNames[] = {"n_entries", "next_block", "entries"};
SpTxtFIELDnames blockFields(blockNames);
const char* const xmtBlockNames[] = {"n_entries", "entries"};
SpTxtFIELDnames xmtBlockFields(xmtBlockNames);
const char* const identifierNames[] = {"string"};
SpTxtFIELDnames identifierFields(identifierNames);
const char* const definitionNames[] = {"type_id", "identifier"};
SpTxtFIELDnames definitionFields(definitionNames);
const char* const attribNames[] = {"definition", "next", "fields"};
SpTxtFIELDnames attribFields(attribNames);
const char* const valueNames[] = {"values"};
SpTxtFIELDnames intValueFields(valueNames);
SpTxtFIELDnames realValueFields(valueNames);
SpTxtFIELDnames charValueFields(valueNames);
SpTxtFIELDnames unicodeValueFields(valueNames);
const char* const featureNames[] = {"next"};
SpTxtFIELDnames featureFields(featureNames);

void resolveAll(SpTbasicARRAY<SpTxtPTR>& list, const SpTxtFILEcontext& context, XtFamily family,
                const SpTxtENTITY& owner, const char* field)
{
    for (int32_t i = 0; i < list.count; ++i) list[i].resolve(context, family, owner, field);
}

void appendIndex(SpTbasicARRAY<SpTxtPTR>& list, const SpTxtVALUE& v)
{
    SpTxtPTR entry;
    entry.setIndex(v.integer);
    list.append(entry);
}

} // namespace

// ---- Pointer-list block ----

SpTxtFIELDnames* SpTxtPTRlstBLOCK::fieldNames() const { return &blockFields; }

void SpTxtPTRlstBLOCK::readFields(SpTxtLN& reader, const SpTpsNODEdef& entry, int32_t variableCount,
                                  SpTxtFILEcontext& context)
{
    // Until "n_entries" says otherwise, the node's value count bounds the entries.
    entryLimit = variableCount;
    SpTxtENTITY::readFields(reader, entry, variableCount, context);
}

void SpTxtPTRlstBLOCK::beginField(int32_t position, int32_t n)
{
    if (position == 2) entriesRead = 0;
}

int32_t SpTxtPTRlstBLOCK::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0:
        entryLimit = v.integer;
        entries.growStep = std::max(1, v.integer);
        break;
    case 1: takePointer(nextBlock, v, context, blockCode); break;
    case 2:
        if (entriesRead++ < entryLimit) appendIndex(entries, v);
        break;
    }
    return 1;
}

void SpTxtPTRlstBLOCK::resolvePointers(SpTxtFILEcontext& context)
{
    nextBlock.resolve(context, XtFamily::of(blockCode), *this, "next_block");
    resolveAll(entries, context, XtFamily::any(), *this, "entries");
}

int32_t SpTxtPTRlstBLOCK::variableCount() const { return fixedBlock ? fixedEntries : entries.count; }

bool collectBlockEntries(const SpTxtPTRlstBLOCK* first, std::vector<SpTxtENTITY*>& out)
{
    std::unordered_set<const SpTxtPTRlstBLOCK*> visited;
    for (const SpTxtPTRlstBLOCK* block = first; block; block = block->nextBlock.as<SpTxtPTRlstBLOCK>()) {
        if (!visited.insert(block).second) return false;
        for (int32_t i = 0; i < block->entries.count; ++i)
            if (SpTxtENTITY* node = block->entries[i].node()) out.push_back(node);
    }
    return true;
}

// ---- Node-pointer block ----

SpTxtFIELDnames* SpTxtXMTblock::fieldNames() const { return &xmtBlockFields; }

void SpTxtXMTblock::readFields(SpTxtLN& reader, const SpTpsNODEdef& entry, int32_t variableCount,
                               SpTxtFILEcontext& context)
{
    entryLimit = variableCount;
    entriesRead = 0;
    SpTxtENTITY::readFields(reader, entry, variableCount, context);
}

int32_t SpTxtXMTblock::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    if (position == 0) {
        entries.count = 0;
        entries.growStep = std::max(1, v.integer);
        entryLimit = v.integer;
    } else if (entriesRead++ < entryLimit) {
        appendIndex(entries, v);
    }
    return 1;
}

void SpTxtXMTblock::resolvePointers(SpTxtFILEcontext& context)
{
    resolveAll(entries, context, XtFamily::any(), *this, "entries");
}

// ---- Attribute definitions and their identifiers ----

SpTxtFIELDnames* SpTxtATTdefID::fieldNames() const { return &identifierFields; }

void SpTxtATTdefID::beginField(int32_t, int32_t n) { string.reserve(n + 8); }

int32_t SpTxtATTdefID::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    string.appendChar(v.character);
    return 1;
}

SpTxtFIELDnames* SpTxtATTRdef::fieldNames() const { return &definitionFields; }

int32_t SpTxtATTRdef::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    if (position == 0) {
        requireRange(v.integer > 0);
        typeId = v.integer;
    } else {
        takePointer(identifier, v, context, identifierCode);
    }
    return 1;
}

void SpTxtATTRdef::resolvePointers(SpTxtFILEcontext& context)
{
    identifier.resolve(context, XtFamily::of(identifierCode), *this, "identifier");
}

// ---- Attributes ----

SpTxtFIELDnames* SpTxtATTRIB::fieldNames() const { return &attribFields; }

void SpTxtATTRIB::beginField(int32_t position, int32_t n)
{
    if (position == 2) fields.growStep = std::max(1, n);
}

int32_t SpTxtATTRIB::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: takePointer(definition, v, context, definitionCode); break;
    case 1: takeUntested(next, v); break;
    case 2: appendIndex(fields, v); break;
    }
    return 1;
}

void SpTxtATTRIB::resolvePointers(SpTxtFILEcontext& context)
{
    definition.resolve(context, XtFamily::of(definitionCode), *this, "definition");
    next.resolve(context, XtFamily::of(attribCode), *this, "next");
    resolveAll(fields, context, XtFamily::values(), *this, "fields");
}

// ---- Attribute values ----

SpTxtFIELDnames* SpTxtINTvalues::fieldNames() const { return &intValueFields; }
void SpTxtINTvalues::beginField(int32_t, int32_t n) { values.growStep = std::max(1, n); }
int32_t SpTxtINTvalues::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    values.append(v.integer);
    return 1;
}

SpTxtFIELDnames* SpTxtREALvalues::fieldNames() const { return &realValueFields; }
void SpTxtREALvalues::beginField(int32_t, int32_t n) { values.growStep = std::max(1, n); }
int32_t SpTxtREALvalues::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    values.append(v.reals[0]);
    return 1;
}

SpTxtFIELDnames* SpTxtCHARvalues::fieldNames() const { return &charValueFields; }
void SpTxtCHARvalues::beginField(int32_t, int32_t n) { values.growStep = std::max(1, n); }
int32_t SpTxtCHARvalues::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    if (!v.tab) {
        values.append(v.character);
        return 1;
    }
    for (int32_t i = 0; i < tabWidth; ++i) values.append(' ');
    return tabWidth;
}

SpTxtFIELDnames* SpTxtUNICODEvalues::fieldNames() const { return &unicodeValueFields; }
void SpTxtUNICODEvalues::beginField(int32_t, int32_t n) { values.growStep = std::max(1, n); }
int32_t SpTxtUNICODEvalues::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    values.append(static_cast<char16_t>(v.integer & 0xffff));
    return 1;
}

// ---- Features ----

SpTxtFIELDnames* SpTxtFEATURE::fieldNames() const { return &featureFields; }

int32_t SpTxtFEATURE::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    takeUntested(next, v);
    return 1;
}

void SpTxtFEATURE::resolvePointers(SpTxtFILEcontext& context)
{
    next.resolve(context, XtFamily::of(featureCode), *this, "next");
}
