// Parameter records of the point and structure entities that the writer emits (slot 9), and the
// structure entities made for a write.
#include <cstring>

#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSTRUCTURE.h"

namespace {

void writeText(SpTigesLN& writer, const SpTstr& text) { writer.writeString(text.text(), text.textLength()); }

} // namespace

void SpTigesPOINT::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (double x : point) writer.writeReal(x);
    writer.writePointer(displaySymbol);
}

void SpTigesDIRECTION::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (double x : direction) writer.writeReal(x);
}

// Twelve reals go out; the first row is m[0][0], m[1][0], m[2][0], m[3][0], so each translation
// entry comes from m[3]. The column m[j][3] has no place in the record and is dropped.
void SpTigesTRANSFORMATIONmatrix::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    // IGES row i is our column i: three rotation entries, then the translation.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) writer.writeReal(matrix.m[j][i]);
}

void SpTigesCOLORdefinition::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (double c : {red, green, blue}) writer.writeReal(c);
    writeText(writer, name);
}

void SpTigesPROPERTY::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    // The count must agree with the values after it: form 1 with levels 5 and 9 writes 2, 5, 9. A
    // form without a case writes a count of 0, whatever the property holds.
    switch (formNumber) {
    case 1:
        writer.writeInt(static_cast<int32_t>(levels.size()));
        for (int32_t level : levels) writer.writeInt(level);
        return;
    case 3:
        writer.writeInt(2);
        writer.writeInt(0);
        writeText(writer, functionText);
        return;
    case 15:
        writer.writeInt(1);
        writeText(writer, name);
        return;
    default:
        writer.writeInt(0);
    }
}

void SpTigesASSOCIATIVITYinstance::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    const int32_t n = members.count();
    // Form 3 splits one member list by two counts: 5 members with 2 views give 2, 3. Nothing here
    // sorts the members, so the views must already stand first for the split to fall in the right
    // place.
    if (formNumber == 3) {
        const int32_t views = countViews();
        writer.writeInt(views);
        writer.writeInt(n - views);
    } else {
        writer.writeInt(n);
    }
    writer.writePointerList(members);
}

SpTigesTRANSFORMATIONmatrix* makeIgesTransformation(SpTigesFILEctx& context)
{
    auto* matrix = new SpTigesTRANSFORMATIONmatrix(124, &context);
    matrix->setLabel("Xform");
    matrix->setBlanked();
    matrix->makePhysicallyDependent();
    matrix->setEntityUse(3);
    return matrix;
}

SpTigesCOLORdefinition* makeIgesColorDefinition(SpTigesFILEctx& context, double red, double green, double blue)
{
    auto* color = new SpTigesCOLORdefinition(314, &context);
    // A type 314 record holds percentages, so a component of 0.25 is stored as 25.0. Nothing is
    // clamped: the caller passes 0 to 1.
    color->red = 100.0 * red;
    color->green = 100.0 * green;
    color->blue = 100.0 * blue;
    return color;
}

SpTigesPROPERTY* makeIgesProperty(SpTigesFILEctx& context, int32_t form)
{
    auto* property = new SpTigesPROPERTY(406, &context);
    property->formNumber = form;
    property->setLabel("Prop");
    property->setBlanked();
    if (form != 3) property->makePhysicallyDependent();
    property->setEntityUse(3);
    // Matches the counts writeParameters puts out for forms 3 and 15. Form 1 starts at 0, and its
    // written count comes from the levels, not from this field.
    property->valueCount = form == 3 ? 2 : form == 15 ? 1 : 0;
    return property;
}

void SpTigesSUBFIGUREdefinition::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(depth);
    writeText(writer, name);
    writer.writeInt(static_cast<int32_t>(members.size()));
    writer.writePointerList(members);
}

void SpTigesSUBFIGUREinstance::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(definition);
    // The record carries no field names, so readers tell these four values apart by position
    // alone.
    for (double v : {x, y, z, s}) writer.writeReal(v);
}
