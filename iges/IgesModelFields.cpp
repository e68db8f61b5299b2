// Directory-entry fields of IGES entities that stand for model entities: transformation, label
// and subscript or name property, colour number or colour definition, and level.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"

namespace {

constexpr int32_t kBareNumber = 49999;
constexpr int32_t kLabelColumns = 8;
constexpr int32_t kIgesColors = 8;
// Colours this close in every component are the predefined colour.
constexpr double kSameColor = 1e-4;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// 8-bit text of any length: the buffer is sized from the text, so no name is cut or overrun.
std::string narrowText(const std::u16string& text)
{
    std::vector<char> buffer(text.size() * 3 + 1);
    toNarrow(text.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
    return std::string(buffer.data());
}

std::u16string fullName(const SpTdbENTITY& model)
{
    if (!model.name) return u"********";
    const SpTwstr text = SpTdbNAMEregistry::getNameText(*model.name);
    return std::u16string(text.text(), size_t(std::max(text.textLength(), 0)));
}

bool sameRgb(const SpTcolor& a, const SpTcolor& b)
{
    return std::fabs(a.red - b.red) <= kSameColor && std::fabs(a.green - b.green) <= kSameColor &&
           std::fabs(a.blue - b.blue) <= kSameColor;
}

int32_t predefinedIgesIndex(const SpTcolor* color, int32_t first)
{
    for (int32_t i = first; i <= kIgesColors; ++i)
        if (colorTable.predefinedColor(i) == color) return i;
    return -1;
}

void setTransformFrom(SpTigesAent& entity, const SpTviewMATRIX* transform, SpTigesFILEctx& context)
{
    if (!transform || isIdentityMatrix(4, &transform->m[0][0])) return;
    SpTigesTRANSFORMATIONmatrix* matrix = makeIgesTransformation(context);
    matrix->matrix = *transform;
    entity.setTransformation(matrix);
}

} // namespace

SpTigesNAMEfields igesNameFields(const char16_t* name, int32_t modelType)
{
    SpTigesNAMEfields fields;
    const std::u16string text = name ? std::u16string(name) : std::u16string();
    size_t start = text.size();
    while (start > 0 && isDigit(text[start - 1])) --start;
    int32_t number = kBareNumber;
    if (start > 0 && start < text.size()) {
        // Read only while the value can still be a subscript: long digit runs never overflow.
        int64_t value = 0;
        for (size_t i = start; i < text.size() && value < kBareNumber; ++i) value = value * 10 + (text[i] - u'0');
        if (value < kBareNumber) number = static_cast<int32_t>(value);
    }
    const std::string base = narrowText(number == kBareNumber ? text : text.substr(0, start));
    if (number == kBareNumber || base.size() > size_t(kLabelColumns)) {
        fields.needsProperty = true;
        fields.wholeName = narrowText(text);
        fields.label = std::string(typeNameOf(modelType)).substr(0, kLabelColumns);
        return fields;
    }
    fields.label = base;
    fields.subscript = number;
    return fields;
}

int32_t igesColorFor(SpTcolor* color, SpTigesFILEctx& context, SpTigesCOLORdefinition*& definition)
{
    definition = nullptr;
    if (!color) return 0;
    if (const int32_t i = predefinedIgesIndex(color, 0); i >= 0) return i;
    if (translatorOptions.igesColorIndex) {
        const int32_t i = predefinedIgesIndex(colorTable.nearestIgesColor(color), 1);
        return std::max(i, 1);
    }
    for (int32_t i = 1; i <= kIgesColors; ++i) {
        const SpTcolor* predefined = colorTable.predefinedColor(i);
        if (predefined && sameRgb(*predefined, *color)) return i;
    }
    if (SpTigesAent* marked = context.convertedOf(color)) {
        definition = static_cast<SpTigesCOLORdefinition*>(marked);
        return 0;
    }
    definition = makeIgesColorDefinition(context, color->red, color->green, color->blue);
    context.markConverted(color, definition);
    return 0;
}

void SpTigesAent::fillFromModel(SpTdbENTITY& model, const SpTviewMATRIX* transform, SpTigesFILEctx& context,
                                SpTcolor* color, const char16_t* name)
{
    setTransformFrom(*this, transform, context);

    const std::u16string whole = name && *name ? std::u16string(name) : fullName(model);
    const SpTigesNAMEfields fields = igesNameFields(whole.c_str(), model.type);
    setLabel(fields.label.c_str());
    subscript = fields.subscript;
    if (fields.needsProperty) {
        SpTigesPROPERTY* property = makeIgesProperty(context, 15);
        property->name = SpTstr(fields.wholeName);
        properties.appendToList(property);
    }

    SpTcolor* chosen = color && color != colorTable.predefinedColor(0) ? color : model.getColor();
    SpTigesCOLORdefinition* definition = nullptr;
    colorNumber = igesColorFor(chosen, context, definition);
    if (definition) setColorDefinition(definition);

    if (model.type < kTypeCurve || model.type > kTypePolygon) return;
    const auto& top = static_cast<const SpTdbTOPent&>(model);
    if (translatorOptions.igesLevelFunction) level = context.levelForLayers(&top.layers);
    else if (!top.layers.isEmpty()) level = context.levelForLayer(top.layers.head->value);
}
