// Saved views written as IGES views (410): the view entity with its matrix, the view field of the
// entities it shows, and the views-visible associativity an entity in several views takes.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"

namespace {

// The view number a name stands for, read as "%d" reads it: leading blanks and a sign, then
// digits up to the first other character; 0 for no digits or a number beyond 32 bits.
int32_t viewNumberOf(const char16_t* name)
{
    if (!name) return 0;
    std::string narrow;
    for (const char16_t* c = name; *c && narrow.size() < 64; ++c) narrow.push_back(*c < 128 ? char(*c) : '?');
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(narrow.c_str(), &end, 10);
    if (end == narrow.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
    return int32_t(value);
}

// A views-visible associativity (402 form 3) whose first member is the view.
SpTigesASSOCIATIVITYinstance* makeViewsVisible(SpTigesFILEctx* context, SpTigesAent* viewEntity)
{
    auto* visible = new SpTigesASSOCIATIVITYinstance(402, context);
    visible->formNumber = 3;
    visible->setEntityUse(1);
    visible->addMember(viewEntity);
    return visible;
}

void putFirst(SpTgenLIST<SpTigesAent*>& list, SpTigesAent* item)
{
    if (list.indexOf(item) >= 0) return;
    list.head = list.appendToList(item);
}

// Adds the view to every entity the conversion made; true when it made any.
bool showResults(SpTigesOUTlist& results, SpTigesAent* viewEntity)
{
    const bool any = !results.isEmpty();
    addViewToEntities(results, viewEntity);
    results.clear();
    return any;
}

// A body shows through the entities its faces were written as; one not written yet is written
// now. The number of entities that took the view.
int32_t showBody(SpTdbBODY& body, SpTigesFILEctx& file, SpTigesAent* viewEntity)
{
    int32_t shown = 0;
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (SpTigesAent* face = file.convertedOf(f.item())) {
                face->addView(viewEntity);
                ++shown;
            }
    if (shown > 0) return shown;
    if (SpTigesAent* solid = file.convertedOf(&body)) {
        solid->addView(viewEntity);
        return 1;
    }
    SpTigesOUTlist results;
    body.toIges(&results, &file, nullptr);
    return showResults(results, viewEntity) ? 1 : 0;
}

int32_t showEntity(SpTdbTOPent& entity, SpTigesFILEctx& file, SpTigesAent* viewEntity)
{
    if (entity.type == kTypeBody) return showBody(static_cast<SpTdbBODY&>(entity), file, viewEntity);
    if (file.isConverted(&entity)) {
        SpTigesAent* made = file.convertedOf(&entity);
        if (!made) return 0;
        made->addView(viewEntity);
        return 1;
    }
    SpTigesOUTlist results;
    entity.toIges(&results, &file, nullptr);
    return showResults(results, viewEntity) ? 1 : 0;
}

} // namespace

void SpTigesAent::addView(SpTigesAent* viewEntity)
{
    if (!viewEntity || view == viewEntity) return;
    if (!view) {
        view = viewEntity;
        return;
    }
    if (view->typeNumber == 410) {
        SpTigesASSOCIATIVITYinstance* visible = makeViewsVisible(fileContext, view);
        putFirst(visible->members, viewEntity);
        visible->members.appendToList(this);
        view = visible;
        return;
    }
    if (view->typeNumber == 402) putFirst(static_cast<SpTigesASSOCIATIVITYinstance*>(view)->members, viewEntity);
}

void addViewToEntities(const SpTrefLIST<SpTigesAent>& entities, SpTigesAent* viewEntity)
{
    for (SpTpLiter<SpTigesAent> it(entities); it.advance();)
        if (it.item()) it.item()->addView(viewEntity);
}

void SpTigesVIEW::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(viewNumber);
    writer.writeReal(scale);
    // File order: x-min, y-max, x-max, y-min, z-min, z-max.
    for (int slot : {0, 3, 1, 2, 4, 5}) writer.writePointer(planes[slot]);
}

SpTigesVIEW* makeIgesView(SpTigesFILEctx& context, const SpTview& view)
{
    auto* made = new SpTigesVIEW(410, &context);
    made->setLabel("View");
    made->setEntityUse(1);
    SpTigesTRANSFORMATIONmatrix* matrix = makeIgesTransformation(context);
    matrix->matrix = view.matrix;
    made->setTransformation(matrix);
    made->viewNumber = viewNumberOf(view.getName());
    made->scale = view.scale;
    return made;
}

SpTigesAent* viewToIges(SpTview& view, SpTigesFILEctx& file, SpTdbMODEL* model)
{
    if (file.isConverted(&view)) return file.convertedOf(&view);
    SpTigesVIEW* made = makeIgesView(file, view);
    int32_t shown = 0;
    // A view the user saved shows the whole model; one that came with a file, its own members.
    if (view.scale >= 0.0) {
        if (model)
            for (int32_t i = 0; i < model->entities.count; ++i)
                if (SpTdbTOPent* e = model->entities.items[i]) shown += showEntity(*e, file, made);
    } else {
        for (int32_t i = 0; i < view.members.count; ++i)
            if (SpTdbTOPent* e = view.members.items[i]) shown += showEntity(*e, file, made);
    }
    if (shown == 0) {
        // The matrix was made for the view alone: it goes with it.
        SpTigesTRANSFORMATIONmatrix* matrix = made->transformation;
        discardEntity(made);
        discardEntity(matrix);
        return nullptr;
    }
    file.markConverted(&view, made);
    return made;
}
