// Kernel attributes read into the model, back-references of shared edges and vertices, kernel
// groups as model groups, and one body per shell.
#include "acis/AcisAttributes.h"

#include "acis/AcisCurveImport.h"
#include "acis/SpTacisLIST.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTlayer.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kEdgeReference = "SpTdbEDGE*";
const char* const kVertexReference = "SpTdbVERTEX*";
// Colour-table slots of the kernel's colour indices 0-7 (black, red, green, blue, cyan, yellow,
// magenta, white).
constexpr int32_t kIndexSlots[8] = {1, 2, 3, 4, 7, 5, 6, 8};
constexpr double kColorMatch = 0.0001;
constexpr int32_t kLayerGrowth = 20;

std::u16string widened(const char* text)
{
    std::u16string out;
    for (const char* c = text; c && *c && out.size() < kAcisTextLimit; ++c) out.push_back(char16_t(uint8_t(*c)));
    return out;
}

// The program's own marks never stand in for a name.
bool isOwnMark(const char* name)
{
    return std::strncmp(name, "SpT_", 4) == 0 || std::strncmp(name, "SpTdb", 5) == 0;
}

const ATTRIB_GEN_NAME* namedAttribute(const ENTITY* entity, const char* name)
{
    ATTRIB_GEN_NAME* found = nullptr;
    if (!entity || !api_find_named_attribute(entity, name, found).ok()) return nullptr;
    return found;
}

// The text of one string attribute, or nothing for other kinds.
bool attributeText(const ATTRIB* a, std::u16string& out)
{
    if (a->identity() == ATTRIB_GEN_STRING_TYPE) {
        out = widened(static_cast<const ATTRIB_GEN_STRING*>(a)->value());
        return true;
    }
    if (a->identity() == ATTRIB_GEN_WSTRING_TYPE) {
        out = static_cast<const ATTRIB_GEN_WSTRING*>(a)->value();
        return true;
    }
    return false;
}

int32_t integerAttribute(const ENTITY* entity, const char* name, int32_t absent)
{
    const ATTRIB_GEN_NAME* a = namedAttribute(entity, name);
    if (!a || a->identity() != ATTRIB_GEN_INTEGER_TYPE) return absent;
    return static_cast<const ATTRIB_GEN_INTEGER*>(a)->value();
}

template <class T>
T* referenceOf(const ENTITY* entity, const char* name, int32_t typeCode)
{
    const ATTRIB_GEN_NAME* a = namedAttribute(entity, name);
    if (!a || a->identity() != ATTRIB_GEN_POINTER_TYPE) return nullptr;
    auto* target = static_cast<SpTdbENTITY*>(static_cast<const ATTRIB_GEN_POINTER*>(a)->value());
    return target && target->type == typeCode ? static_cast<T*>(target) : nullptr;
}

void setReference(ENTITY* entity, const char* name, SpTdbENTITY* target, SpTacisBACKrefs& refs)
{
    new ATTRIB_GEN_POINTER(entity, name, target, SplitLose, MergeKeepLost, TransIgnore, CopyIgnore);
    refs.marked.push_back(entity);
    if (refs.keep) {
        SpTrCOUNT::addRef(target);
        refs.keep->push_back(target);
    }
}

void clearReferences(ENTITY* entity)
{
    api_remove_generic_named_attribute(entity, kEdgeReference);
    api_remove_generic_named_attribute(entity, kVertexReference);
}

void clearFaceReferences(FACE* face)
{
    ENTITY_LIST edges, vertices;
    if (api_get_edges(face, edges).ok())
        for (int i = 0; i < edges.count(); ++i) clearReferences(edges[i]);
    if (api_get_vertices(face, vertices).ok())
        for (int i = 0; i < vertices.count(); ++i) clearReferences(vertices[i]);
}

// A member still in the model: a top-level entity in its slot, a face in a shell of a body in
// its slot, anything else as it is.
bool isLiveMember(SpTdbENTITY* member)
{
    if (!member) return false;
    if (member->type == kTypeFace) {
        const SpTdbSHELL* shell = static_cast<SpTdbFACE*>(member)->shell;
        return shell && shell->body && shell->body->isRegisteredInModel();
    }
    if (auto* top = dynamic_cast<SpTdbTOPent*>(member)) return top->isRegisteredInModel();
    return true;
}

} // namespace

// ---- readers ---------------------------------------------------------------------------------

std::u16string getNameAttribute(const ENTITY* entity, const char* name)
{
    std::u16string text;
    if (const ATTRIB_GEN_NAME* a = namedAttribute(entity, name); a && attributeText(a, text)) return text;
    if (!entity || std::strcmp(name, "SpT_Name") != 0) return {};
    for (ATTRIB* a = entity->attrib(); a; a = a->next()) {
        if (a->identity(2) != ATTRIB_GENERIC_TYPE || a->identity(3) != ATTRIB_GEN_NAME_TYPE) continue;
        const char* other = static_cast<const ATTRIB_GEN_NAME*>(a)->name();
        if (other[0] && !isOwnMark(other)) return widened(other);
    }
    return {};
}

void getLayerNames(const ENTITY* entity, std::vector<std::u16string>& names)
{
    if (!entity) return;
    for (const int kind : {int(ATTRIB_GEN_STRING_TYPE), int(ATTRIB_GEN_WSTRING_TYPE)})
        for (ATTRIB* a = find_leaf_attrib(entity, kind); a; a = find_next_leaf_attrib(a)) {
            if (std::strcmp(static_cast<const ATTRIB_GEN_NAME*>(a)->name(), "SpT_Layer") != 0) continue;
            std::u16string text;
            if (attributeText(a, text) && !text.empty()) names.push_back(std::move(text));
        }
}

int32_t getLineStyle(const ENTITY* entity) { return integerAttribute(entity, "SpT_LineStyle", 0); }

int32_t getSourceEntityId(const ENTITY* entity) { return integerAttribute(entity, "m_frmEntityId", -1); }

bool hasBlankedAttribute(const ENTITY* entity) { return namedAttribute(entity, "SpT_Blanked") != nullptr; }

bool getAcisColor(const ENTITY* entity, double& red, double& green, double& blue, SpTcolor*& entry)
{
    entry = nullptr;
    if (!entity) return false;
    if (const ATTRIB* a = find_attrib(entity, ATTRIB_ST_TYPE, ATTRIB_RGB_TYPE)) {
        const rgb_color& c = static_cast<const ATTRIB_RGB*>(a)->color();
        red = c.red();
        green = c.green();
        blue = c.blue();
        return true;
    }
    if (const ATTRIB* a = find_attrib(entity, ATTRIB_TSL_TYPE, ATTRIB_COL_TYPE)) {
        const int index = static_cast<const ATTRIB_COL*>(a)->colour();
        entry = colorTable.predefinedColor(index >= 0 && index < 8 ? kIndexSlots[index] : 0);
        return true;
    }
    return api_rh_get_material_color(entity, red, green, blue).ok();
}

SpTcolor* acisModelColor(const ENTITY* entity)
{
    double r = 0, g = 0, b = 0;
    SpTcolor* entry = nullptr;
    if (!getAcisColor(entity, r, g, b, entry)) return nullptr;
    return entry ? entry : findOrAddColor(r, g, b, kColorMatch, 1.0);
}

void addToAcisLayers(SpTdbMODEL* model, const std::vector<std::u16string>& names, SpTdbTOPent* entity)
{
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (SpTlayer* layer = model->findOrAddLayer(it->c_str(), kLayerGrowth)) layer->addEntity(entity);
}

// ---- back-references -------------------------------------------------------------------------

SpTdbEDGE* findModelEdge(const ENTITY* entity) { return referenceOf<SpTdbEDGE>(entity, kEdgeReference, kTypeEdge); }

SpTdbVERTEX* findModelVertex(const ENTITY* entity)
{
    return referenceOf<SpTdbVERTEX>(entity, kVertexReference, kTypeVertex);
}

void setModelEdgeReference(ENTITY* entity, SpTdbEDGE* edge, SpTacisBACKrefs& refs)
{
    setReference(entity, kEdgeReference, edge, refs);
}

void setModelVertexReference(ENTITY* entity, SpTdbVERTEX* vertex, SpTacisBACKrefs& refs)
{
    setReference(entity, kVertexReference, vertex, refs);
}

SpTdbVERTEX* convertVertex(VERTEX* vertex, SpTdbMODEL* model)
{
    APOINT* point = vertex ? vertex->geometry() : nullptr;
    if (!point) return nullptr;
    const SPAposition& p = point->coords();
    const double xyz[3] = {p.x(), p.y(), p.z()};
    return new SpTdbVERTEX(xyz, &model->names, nullptr);
}

namespace {

SpTdbVERTEX* modelVertexOf(VERTEX* vertex, SpTdbMODEL* model, SpTacisBACKrefs& refs)
{
    if (!vertex) return nullptr;
    if (SpTdbVERTEX* found = findModelVertex(vertex)) return found;
    SpTdbVERTEX* made = convertVertex(vertex, model);
    if (made) setModelVertexReference(vertex, made, refs);
    return made;
}

} // namespace

SpTdbEDGE* convertEdge(EDGE* edge, double size, int32_t curvePreference, SpTdbMODEL* model, SpTacisBACKrefs& refs)
{
    SpTdbVERTEX* end = modelVertexOf(edge->end(), model, refs);
    if (!end) return nullptr;
    SpTdbVERTEX* start = modelVertexOf(edge->start(), model, refs);
    if (!start) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(
        convertEdgeCurve(edge, start->position, end->position, size, curvePreference));
    if (!curve) return nullptr;
    auto* made = new SpTdbEDGE(start, end, curve.get(), &model->names, nullptr);
    if (SpTcolor* color = acisModelColor(edge)) made->setColor(color);
    return made;
}

SpTdbEDGE* convertCoedgeEdge(COEDGE* coedge, double size, int32_t curvePreference, SpTdbMODEL* model,
                             SpTacisBACKrefs& refs, bool& thirdUse)
{
    thirdUse = false;
    EDGE* edge = coedge ? coedge->edge() : nullptr;
    if (!edge) return nullptr;
    if (SpTdbEDGE* found = findModelEdge(edge)) {
        if (!found->isFree()) thirdUse = true;
        return found;
    }
    SpTdbEDGE* made = convertEdge(edge, size, curvePreference, model, refs);
    if (made) setModelEdgeReference(edge, made, refs);
    return made;
}

void removeBackReferences(SpTacisBACKrefs& refs)
{
    for (ENTITY* e : refs.marked) clearReferences(e);
    refs.marked.clear();
}

void clearCellBackReferences(CELL* cell)
{
    if (!cell) return;
    const auto clearCfaces = [](CFACE* first) {
        int guard = 0;
        for (CFACE* f = first; f && guard < (1 << 24); f = f->next(), ++guard)
            if (f->face()) clearFaceReferences(f->face());
    };
    if (cell->identity(2) == CELL2D_TYPE) {
        clearCfaces(static_cast<CELL2D*>(cell)->cface());
        return;
    }
    if (cell->identity(2) != CELL3D_TYPE) return;
    int guard = 0;
    for (CSHELL* s = static_cast<CELL3D*>(cell)->cshell(); s && guard < (1 << 24); s = s->next(), ++guard)
        clearCfaces(s->cface());
}

// ---- groups ----------------------------------------------------------------------------------

SpTdbGROUP* convertAcisGroup(SpTacisLIST& holder, SPAGROUP* group, SpTdbMODEL* model,
                             const SpTacisSOURCErecorder* recorder)
{
    if (!group) return nullptr;
    if (auto done = holder.convertedGroups.find(group); done != holder.convertedGroups.end()) return done->second;
    if (!holder.groupsInProgress.insert(group).second) {
        msgLog.appendWarningTag().appendNarrowText(" ACIS group that holds itself: the repeat is skipped").endLine();
        return nullptr;
    }
    ENTITY_LIST members;
    group->get_members(members);
    SpTdbGROUP* made = nullptr;
    if (members.count() > 0) {
        const std::u16string name = getNameAttribute(group, "SpT_Name");
        const bool taken = !name.empty() && model->names.isNameTaken(name.c_str());
        SpTrefHOLDER<SpTdbGROUP> g(new SpTdbGROUP(&model->names, name.empty() ? nullptr : name.c_str(), members.count() + 2));
        members.init();
        for (ENTITY* m = members.next(); m; m = members.next()) {
            if (m->identity(2) == SPAGROUP_TYPE) {
                if (SpTdbGROUP* inner = convertAcisGroup(holder, static_cast<SPAGROUP*>(m), model, recorder))
                    g->addMember(inner);
                continue;
            }
            if (SpTacisGROUPmap::Entry* entry = holder.groups.find(m))
                for (auto& member : entry->members)
                    if (isLiveMember(member.get())) g->addMember(member.get());
        }
        if (g->members.count > 0) {
            if (taken && recorder && *recorder) (*recorder)(name.c_str(), g->getName());
            if (SpTcolor* color = acisModelColor(group)) g->setColor(color);
            std::vector<std::u16string> layers;
            getLayerNames(group, layers);
            addToAcisLayers(model, layers, g.get());
            if (translatorOptions.keepBlanked && hasBlankedAttribute(group)) g->blanked = 1;
            model->addGroup(g.get());
            made = g.get();
        }
    }
    holder.groupsInProgress.erase(group);
    holder.convertedGroups[group] = made;
    return made;
}

// ---- one body per shell ----------------------------------------------------------------------

void splitBodyByShells(SpTdbBODY* body, SpTdbMODEL* model, int32_t counter, const double* rgb, SpTcolor* entry,
                       const std::vector<std::u16string>& layers, const std::u16string& name, bool blanked,
                       std::vector<SpTdbTOPent*>& out, const SpTacisSOURCErecorder* recorder)
{
    out.push_back(body);
    if (body->shells.count() <= 1) return;
    std::vector<SpTrefHOLDER<SpTdbSHELL>> shells;
    for (auto* n = body->shells.head; n; n = n->next == body->shells.head ? nullptr : n->next)
        shells.emplace_back(n->value);
    for (auto& shell : shells) {
        body->removeShell(shell.get());
        const bool taken = !name.empty() && model->names.isNameTaken(name.c_str());
        auto* part = new SpTdbBODY(model, name.empty() ? nullptr : name.c_str());
        if (taken && recorder && *recorder) (*recorder)(name.c_str(), part->getName());
        part->kind = shell->kind == 1 ? 1 : 2;
        if (rgb) part->setColor(findOrAddColor(rgb[0], rgb[1], rgb[2], kColorMatch, 1.0));
        else if (entry) part->setColor(entry);
        addToAcisLayers(model, layers, part);
        if (blanked) part->blanked = 1;
        addAttribute(part->attributes, "AcisEnt", kAttriInt32, SpTattriVALUE::ofInt32(counter));
        part->addShell(shell.get());
        out.push_back(part);
    }
}
