// The common part of every IGES entity: directory-entry fields, status digits, back pointers,
// names and entity reports.
#include "iges/SpTigesAent.h"

#include <cstring>

#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"

#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"

namespace {

// Divisors that bring a two-digit pair of the decimal status BBSSUUHH down to the units: index 0
// is HH, 1 is UU, 2 is SS and 3 is BB.
constexpr int32_t kPairFactor[4] = {1, 100, 10000, 1000000};

// Temporary directory-entry fields kept until the pointers are resolved.
constexpr const char* kStructureAttr = "structure";
constexpr const char* kViewAttr = "view";
constexpr const char* kXformAttr = "xform";
constexpr const char* kLabelDisplayAttr = "label_display";

// Parks a pointer field under a name until resolveDirectoryPointers takes it back.
void keepField(SpTattriLIST& attributes, const char* name, int32_t value)
{
    // A zero field points nowhere: nothing to resolve later.
    if (value != 0) addAttribute(attributes, name, kAttriInt32, SpTattriVALUE::ofInt32(value));
}

// The attribute's value, removed; 0 when absent.
int32_t takeField(SpTattriLIST& attributes, const char* name)
{
    // The default of 0 matches keepField, which drops zero fields, so an absent attribute and a
    // zero field read the same.
    const int32_t v = findIntAttribute(attributes, name, 0);
    removeAttribute(attributes, name);
    return v;
}

} // namespace

// Reads the fixed eight-column fields of the first directory line; the order of the reads is the
// layout. Pointers may name entities further down the file, so structure, view, transformation and
// label display are parked as attributes, while line font and level keep a negative pointer in
// their own field. The entity stays invalid until readParameterData accepts its parameters.
SpTigesAent::SpTigesAent(SpTigesLN& reader)
{
    reader.cursor = reader.line;
    reader.readFixedInt(typeNumber, 8);
    reader.readFixedInt(parameterPointer, 8);
    int32_t field = 0;
    reader.readFixedInt(field, 8);
    keepField(attributes, kStructureAttr, field);
    reader.readFixedInt(lineFontPattern, 8);
    reader.readFixedInt(level, 8);
    reader.readFixedInt(field, 8);
    keepField(attributes, kViewAttr, field);
    reader.readFixedInt(field, 8);
    keepField(attributes, kXformAttr, field);
    reader.readFixedInt(field, 8);
    keepField(attributes, kLabelDisplayAttr, field);
    reader.readDirectoryField(status);
    deNumber = reader.sequenceNumber;
}

// An entity built in memory has no parameter record to wait for, so it is valid from the start.
SpTigesAent::SpTigesAent(int32_t type, SpTigesFILEctx* context) : SpTigesAobj(type), lineFontPattern(1), valid(true)
{
    if (context) context->addEntity(this);
}

// With unsupportedMark the offset is added at most once: 110 becomes 5110, and 5110 stays 5110.
// The temporary attributes, the table index and the file context are not copied; the copy starts
// with its own.
SpTigesAent::SpTigesAent(const SpTigesAent& source, SpTigesFILEctx* context, int32_t type)
    : SpTigesAobj(type != unsupportedMark ? type
                  : source.typeNumber < igesUnsupportedOffset ? source.typeNumber + igesUnsupportedOffset
                                                               : source.typeNumber),
      formNumber(source.formNumber), deNumber(source.deNumber), parameterPointer(source.parameterPointer),
      lineFontPattern(source.lineFontPattern), level(source.level), status(source.status),
      lineWeight(source.lineWeight), colorNumber(source.colorNumber), parameterLineCount(source.parameterLineCount),
      subscript(source.subscript), valid(true)
{
    std::memcpy(label, source.label, sizeof label);
    // The list is a ring whose last node points back to the head, so the walk ends there and not
    // at a null link.
    for (SpTlistNODE<SpTigesAent*>* n = source.associativities.head; n; n = n->next == source.associativities.head ? nullptr : n->next)
        associativities.appendToList(n->value);
    for (SpTlistNODE<SpTigesAent*>* n = source.properties.head; n; n = n->next == source.properties.head ? nullptr : n->next)
        properties.appendToList(n->value);
    // These links point at entities of the source's file, so they are carried over only when the
    // copy stays with that file or has no context.
    if (!context || context == source.fileContext) {
        structureEntity = source.structureEntity;
        lineFontDefinition = source.lineFontDefinition;
        definitionLevels = source.definitionLevels;
        view = source.view;
        labelDisplay = source.labelDisplay;
        // The setters give the copy its own reference to the matrix and the colour, which its
        // destructor releases.
        setTransformation(source.transformation);
        setColorDefinition(source.colorDefinition);
    }
    if (context) context->addEntity(this);
}

SpTigesAent::~SpTigesAent()
{
    SpTrCOUNT::release(transformation);
    SpTrCOUNT::release(colorDefinition);
}

int32_t SpTigesAent::statusPair(int32_t pair) const
{
    // For status 10203 and pair 2, 10203 / 10000 is 1, so SS is 1; pair 1 gives 102 % 100 = 2.
    return (status / kPairFactor[pair]) % 100;
}

void SpTigesAent::setStatusPair(int32_t pair, int32_t value)
{
    // Adds only the difference, so the other pairs keep their digits as long as value is 0 to 99.
    // Setting SS from 1 to 3 adds 2 * 10000.
    status += (value - statusPair(pair)) * kPairFactor[pair];
}

// Adds logical dependence to what is there: 0 becomes 2, and 1 (physical) becomes 3 (both). 2 and
// 3 already include it.
void SpTigesAent::markLogicallyDependent()
{
    const int32_t ss = subordinateSwitch();
    if (ss == 0) setStatusPair(2, 2);
    else if (ss == 1) setStatusPair(2, 3);
}

void SpTigesAent::setTransformation(SpTigesTRANSFORMATIONmatrix* matrix)
{
    // The new reference is taken before the old one is dropped, so setting the matrix already held
    // cannot free it in between.
    SpTrCOUNT::addRef(matrix);
    SpTrCOUNT::release(transformation);
    transformation = matrix;
}

// Going through the setters also nulls the fields, so the destructor does not release the same
// references again.
void SpTigesAent::dropCountedLinks()
{
    setTransformation(nullptr);
    setColorDefinition(nullptr);
}

void SpTigesAent::setColorDefinition(SpTigesCOLORdefinition* color)
{
    SpTrCOUNT::addRef(color);
    SpTrCOUNT::release(colorDefinition);
    colorDefinition = color;
}

void SpTigesAent::setLabel(const char* text)
{
    // The label has nine bytes and at most eight are copied, so the zero fill keeps it terminated
    // even when strncpy writes no terminator.
    std::memset(label, 0, sizeof label);
    if (text) std::strncpy(label, text, 8);
}

// A negative level is a pointer to a definition-levels property. The first level listed there
// counts, and 1 stands in when the property is unresolved or empty.
int32_t SpTigesAent::effectiveLevel() const
{
    if (level >= 0) return level;
    if (definitionLevels && !definitionLevels->levels.empty()) return definitionLevels->levels.front();
    return 1;
}

bool SpTigesAent::isGroupMember() const
{
    const SpTlistNODE<SpTigesAent*>* n = associativities.head;
    for (; n; n = n->next == associativities.head ? nullptr : n->next) {
        const SpTigesAent* a = n->value;
        if (!a) return false;
        // These are the group forms of the associativity entity 402.
        if (a->typeNumber == 402 && (a->formNumber == 1 || a->formNumber == 7 || a->formNumber == 14 || a->formNumber == 15))
            return true;
    }
    return false;
}

// A name property (406 form 15) wins over the directory label. Otherwise a nonzero subscript is
// appended, so label BOLT with subscript 12 gives BOLT12; without a label the name is empty.
std::string SpTigesAent::entityName() const
{
    const SpTlistNODE<SpTigesAent*>* n = properties.head;
    for (; n; n = n->next == properties.head ? nullptr : n->next)
        if (n->value && n->value->typeNumber == 406 && n->value->formNumber == 15)
            return std::string(static_cast<const SpTigesPROPERTY*>(n->value)->name.view());
    if (!label[0]) return {};
    std::string name(label);
    if (subscript != 0) name += std::to_string(subscript);
    return name;
}

void SpTigesAent::reportError(int32_t message)
{
    if (fileContext) fileContext->reportEntityError(message, this);
}

void SpTigesAent::reportWarning(int32_t message)
{
    if (fileContext) fileContext->reportEntityWarning(message, this);
}

int32_t SpTigesAent::checkParameterType(int32_t typeRead, SpTigesLN& reader)
{
    // igesType takes off the unsupported offset, so an entity marked 5110 still accepts a record
    // that starts with 110.
    if (typeRead == igesType()) return typeRead;
    reader.reportLineError(msgIgesTypeMismatch);
    throw SpTigesSKIPthrow{};
}

void SpTigesAent::readParameterType(SpTigesLN& reader)
{
    int32_t type = 0;
    reader.readInt(type);
    checkParameterType(type, reader);
}

void SpTigesAent::readDirectoryLine2(SpTigesLN& reader)
{
    reader.cursor = reader.line;
    int32_t type = 0;
    reader.readFixedInt(type, 8);
    // A mismatch here is only reported and the line is still read, unlike in checkParameterType,
    // which throws.
    if (type != igesType()) reader.reportLineError(msgIgesTypeMismatch);
    reader.readFixedInt(lineWeight, 8);
    reader.readFixedInt(colorNumber, 8);
    // Negative values pass this test: they are pointers to a colour definition, resolved later.
    if (colorNumber > 8) {
        reader.reportLineWarning(msgIgesIllegalColor);
        colorNumber = 0;
    }
    reader.readFixedInt(parameterLineCount, 8);
    reader.readFixedInt(formNumber, 8);
    // The label is the eighth field, at offset 7 * 8; the two fields before it are passed over.
    const char* field = reader.line + 56;
    int32_t first = 0, last = static_cast<int32_t>(strnlen(field, 8));
    while (first < last && (field[first] == ' ' || field[first] == '\t')) ++first;
    while (last > first && (field[last - 1] == ' ' || field[last - 1] == '\t')) --last;
    std::memset(label, 0, sizeof label);
    std::memcpy(label, field + first, size_t(last - first));
    // On a line that ends inside the label the cursor stops at the terminator and not beyond it.
    reader.cursor = reader.line + 56 + strnlen(field, 8);
    reader.readFixedInt(subscript, 8);
}

// Needs the table to hold the entities pointed to. Structure, line font, level and colour carry
// pointers negated, so -57 means directory entry 57; view, transformation and label display carry
// them positive. A pointer that fails gives a warning and leaves its link unset.
void SpTigesAent::resolveDirectoryPointers(SpTigesFILEctx& context)
{
    if (const int32_t v = takeField(attributes, kStructureAttr); v < 0) {
        // Widened before negation, because the lowest 32-bit value has no positive counterpart.
        structureEntity = context.entityForDE(-int64_t(v));
        if (!structureEntity) reportWarning(msgIgesInvalidPointerIn);
    }
    if (lineFontPattern < 0) {
        lineFontDefinition = context.entityForDE(-int64_t(lineFontPattern));
        if (!lineFontDefinition) reportWarning(msgIgesInvalidPointerIn);
    }
    if (level < 0) {
        SpTigesAent* e = context.entityForDE(-int64_t(level));
        // Type and form are checked before the cast. An entity marked unsupported has 5406 here
        // and is refused.
        if (e && e->typeNumber == 406 && e->formNumber == 1) definitionLevels = static_cast<SpTigesPROPERTY*>(e);
        else reportWarning(msgIgesInvalidPointerIn);
    }
    if (const int32_t v = takeField(attributes, kViewAttr); v > 0) {
        view = context.entityForDE(v);
        if (!view) reportWarning(msgIgesInvalidPointerIn);
    }
    if (const int32_t v = takeField(attributes, kXformAttr); v > 0) {
        SpTigesAent* e = context.entityForDE(v);
        if (e && e->typeNumber == 124) setTransformation(static_cast<SpTigesTRANSFORMATIONmatrix*>(e));
        else reportWarning(msgIgesInvalidPointerIn);
    }
    if (const int32_t v = takeField(attributes, kLabelDisplayAttr); v > 0) {
        labelDisplay = context.entityForDE(v);
        if (!labelDisplay) reportWarning(msgIgesInvalidPointerIn);
    }
    if (colorNumber < 0) {
        const int64_t d = -int64_t(colorNumber);
        // Cleared before the lookup, so no negative colour number remains whether or not the
        // definition is found.
        colorNumber = 0;
        SpTigesAent* e = context.entityForDE(d);
        if (e && e->typeNumber == 314) setColorDefinition(static_cast<SpTigesCOLORdefinition*>(e));
        else reportWarning(msgIgesInvalidPointerIn);
    }
}

void SpTigesAent::readParameterData(SpTigesLN& reader)
{
    parametersRead = true;
    // A failed read does not clear valid; it only fails to set it.
    if (readParameters(reader)) valid = true;
    if (valid && isSupportedType()) {
        // A skip thrown among the back pointers ends only this part; the parameters already read
        // stand.
        try {
            readBackPointers(reader);
            reader.expectRecordEnd();
        } catch (const SpTigesSKIPthrow&) {
        }
    }
    reader.currentEntity = nullptr;
    if (!reader.atOtherRecord) reader.skipRecord('T');
}

// After its own parameters a record may carry two counted groups of pointers: associativities
// first, then properties.
void SpTigesAent::readBackPointers(SpTigesLN& reader)
{
    const char end = reader.recordDelimiter;
    int32_t nv = 0;
    reader.readInt(nv);
    // Each pointer takes at least its delimiter on the record's lines: a count beyond what is
    // left of the record ends the groups.
    int32_t i = 0;
    for (; i < nv && *reader.cursor != end; ++i) {
        SpTigesAent* e = reader.readPointer(false);
        // A null pointer is left out of the list but still counts towards nv.
        if (!e) continue;
        associativities.appendToList(e);
        // A general note (212) attached here belongs to this entity, so its SS digits are set to
        // 1.
        if (e->typeNumber == 212) e->makePhysicallyDependent();
    }
    // Reaching the delimiter early, say after 2 of 3 announced pointers, makes the entity invalid.
    if (i < nv) {
        invalidate();
        return;
    }
    // The property group may be missing altogether, which is no error.
    if (*reader.cursor == end) return;
    int32_t np = 0;
    reader.readInt(np);
    for (i = 0; i < np && *reader.cursor != end; ++i)
        if (SpTigesAent* e = reader.readPointer(false)) properties.appendToList(e);
    if (i < np) invalidate();
}

void discardEntity(SpTigesAent* entity)
{
    if (!entity) return;
    // The slot is cleared while the entity still exists, since its index is read from it and the
    // table must not keep a pointer to freed memory.
    if (entity->fileContext) entity->fileContext->clearSlot(entity->tableIndex);
    delete entity;
}

// Works in place. Without a transformation, definition space is model space and nothing changes.
void SpTigesAent::toModelSpace(double* point, double* vectors, int vectorCount)
{
    if (!transformation) return;
    const SpTviewMATRIX& m = transformation->foldedMatrix();
    m.transformPoints(point, 1, 3, true, true);
    if (vectorCount > 0) m.transformVectors(vectors, vectorCount, 3);
}
