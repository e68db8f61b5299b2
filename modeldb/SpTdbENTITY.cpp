// Entities and top entities: colours, per-occurrence states, names, source ids, the native
// record of the base part, once-only scaling, destruction, and the walk filters.
#include "modeldb/SpTdbENTITY.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/VectorMath.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"

#include <algorithm>
#include <cstring>
#include <string>

// Both functions start null, and writeNative and readNative each test their own. They have to be
// filled as a pair, or one side would use the bare zero count while the other uses the hook's
// records.
SpTnativeATTRIBUTEio nativeAttributeIo;
SpTpickDROPhooks pickDropHooks;

namespace {

// Counts the terminating zero, so a name comes out with at most 511 characters.
constexpr int32_t kNameBufferSize = 512;
const char16_t kNoName[] = u"********";

// The cast is unchecked: the key must be one whose attribute holds a path list ("clrPth",
// "pckPth", "blnkPth"), not "color". The pointer is borrowed from the attribute, so callers must
// not use it after removing that attribute. Null means no occurrence has state under the key.
SpTdrawPATHlst* pathList(const SpTattriLIST& attributes, const char* key)
{
    const SpTattriVALUE v = findAttribute(attributes, key);
    return v.present() ? static_cast<SpTdrawPATHlst*>(v.counted()) : nullptr;
}

struct SourceKey {
    const char* name;
    int32_t format;
};
// Lookup order of getSourceId: not the order of the codes.
const SourceKey kSourceLookup[] = {{"IgesEnt", kSourceIges}, {"StepEnt", kSourceStep}, {"VdaEnt", kSourceVda},
                                   {"NcEnt", kSourceNc},     {"AcisEnt", kSourceAcis}, {"XtEnt", kSourceXt}};

// Gives null for a code outside the table, kSourceNone (9) included, and setSourceId then stores
// nothing.
const char* sourceKeyOf(int32_t format)
{
    for (const SourceKey& key : kSourceLookup)
        if (key.format == format) return key.name;
    return nullptr;
}

} // namespace

// ---- SpTdbENTITY -------------------------------------------------------------------------

SpTdbENTITY::SpTdbENTITY(int32_t typeCode) : type(typeCode) {}

SpTdbENTITY::~SpTdbENTITY()
{
    // The member is nulled before the registry sees the name, so the entity no longer points to it
    // while it is being released.
    SpTdbNAMEregistry::releaseEntityName(std::exchange(name, nullptr));
    attributes.clear();
}

bool SpTdbENTITY::writeNative(SpTdbWRITEstream& out)
{
    // The type code comes first, then either the hook's attribute records or a count of 0.
    // readNative consumes the same sequence, so the two must change together.
    out.writeValue<int32_t>(type);
    if (nativeAttributeIo.write) return nativeAttributeIo.write(attributes, out);
    return out.writeValue<int32_t>(0);
}

bool SpTdbENTITY::readNative(SpTdbREADstream& in)
{
    // The code is read to move past it and then dropped: type is const and was fixed by the
    // constructor.
    int32_t code = 0;
    if (!in.readValue(code)) return false;
    if (nativeAttributeIo.read) return nativeAttributeIo.read(attributes, in);
    // Without a hook a non-zero count is refused, because the records after it could not be
    // skipped and whatever follows would be read from the wrong place.
    int32_t count = 0;
    return in.readValue(count) && count == 0;
}

SpTcolor* SpTdbENTITY::getColor() const
{
    const SpTattriVALUE v = findAttribute(attributes, "color");
    return v.present() ? static_cast<SpTcolor*>(v.counted()) : colorTable.predefinedColor(0);
}

void SpTdbENTITY::setColor(SpTcolor* color)
{
    // A null colour leaves the present one alone; removeColor is the way to take it off.
    if (!color) return;
    const SpTattriVALUE v = findAttribute(attributes, "color");
    // Setting the colour already held stops here, so the object is not taken off the list and put
    // back. Otherwise the removal below comes before the add, which keeps a single "color" entry.
    if (v.present() && v.counted() == color) return;
    removeAttribute(attributes, "color");
    addAttribute(attributes, "color", kAttriCounted, SpTattriVALUE::ofCounted(color));
}

bool SpTdbENTITY::removeColor()
{
    return removeAttribute(attributes, "color");
}

void SpTdbENTITY::setPathColor(const SpTdrawPATH* path, SpTcolor* color)
{
    if (!color) return;
    SpTdrawPATHlst* list = pathList(attributes, "clrPth");
    if (!list) {
        list = new SpTdrawPATHlst;
        addAttribute(attributes, "clrPth", kAttriCounted, SpTattriVALUE::ofCounted(list));
    }
    // A null path is stored as the empty path, the occurrence with no instance above it.
    // getPathColor differs: it answers null for a null path, so that colour is read back with an
    // empty path object.
    SpTdrawPATH empty;
    const SpTdrawPATH& wanted = path ? *path : empty;
    auto* node = list->findNode(wanted);
    // The list gets its own copy of the path, since callers such as colorOccurrenceTree go on
    // pushing and popping the one they pass. A path already listed just has its value replaced, so
    // each occurrence keeps one entry.
    if (!node) node = list->append(new SpTdrawPATH(&wanted));
    node->value->setValue(color, true);
}

SpTcolor* SpTdbENTITY::getPathColor(const SpTdrawPATH* path) const
{
    if (!path) return nullptr;
    const SpTdrawPATHlst* list = pathList(attributes, "clrPth");
    auto* node = list ? list->findNode(*path) : nullptr;
    // A path may be listed without a value, so finding the node is not enough to return a colour.
    return node && node->value->holdsValue() ? static_cast<SpTcolor*>(node->value->value()) : nullptr;
}

bool SpTdbENTITY::isBlankedOnPath(const SpTdrawPATH* path) const
{
    // The cast relies on the codes from 1 to kTypePolygon belonging to classes derived from
    // SpTdbTOPent. A new type code in that range must keep to this.
    if (type >= 1 && type <= kTypePolygon) return static_cast<const SpTdbTOPent*>(this)->isBlankedOnPathTop(path);
    if (type == kTypeFace || type == kTypeEdge || type == kTypeVertex) return blankedOnPathOwn(path);
    return false;
}

// Tells whether the entity is hidden on this occurrence by itself or by anything above it, where
// isBlankedOnPath asks about the entity alone. Without a path the whole-entity flags decide, and a
// face also counts as blanked when its body is.
bool SpTdbENTITY::isBlankedAlongPath(const SpTdrawPATH* path) const
{
    if (!path || path->empty()) {
        if (type >= 1 && type <= kTypePolygon) return static_cast<const SpTdbTOPent*>(this)->blanked != 0;
        if (type == kTypeFace) {
            const SpTdbENTITY* body = owningBody();
            return blankedOwn() || (body && isTopTypeCode(body->type) && static_cast<const SpTdbTOPent*>(body)->blanked);
        }
        return false;
    }
    if (path->top()->blanked) return true;
    const int32_t k = path->length();
    // Each instance is tested on the path that leads to it. For a path {A, B} and a face, the
    // first pass tests B on {A}; the last pass tests the face on {A, B} and then its body on the
    // same path, because a body adds no step to the path.
    SpTdrawPATH prefix(k);
    for (int32_t j = 0; j < k; ++j) {
        prefix.push(path->at(j));
        if (j == k - 1) {
            if (isBlankedOnPath(path)) return true;
            const SpTdbENTITY* body = type == kTypeFace ? owningBody() : nullptr;
            return body && body->isBlankedOnPath(path);
        }
        if (path->at(j + 1)->isBlankedOnPathTop(&prefix)) return true;
    }
    return false;
}

// Keys are compared by text, and one with no whole-entity state changes nothing. The pick loop
// ends because each deselectOnPath call with a null path takes off one mark; the -1 pair names no
// sub-item.
void SpTdbENTITY::clearEntityState(const char* key)
{
    if (std::strcmp(key, "blnkPth") == 0) {
        if (isTopTypeCode(type))
            static_cast<SpTdbTOPent*>(this)->blanked = 0;
        else if (type == kTypeFace)
            static_cast<SpTdbFACE*>(this)->blanked = 0;
    }
    // The whole-entity colour state is the entity's own colour.
    if (std::strcmp(key, "clrPth") == 0) removeColor();
    // Every mark: a whole-entity pick made twice leaves two.
    if (std::strcmp(key, "pckPth") == 0)
        while (findAttribute(attributes, "whchpck").present()) deselectOnPath(nullptr, -1, -1);
}

void SpTdbENTITY::dropPathState(const char* key, bool wholeEntity)
{
    if (wholeEntity) clearEntityState(key);
    // Picks cannot just lose their attribute: removePickPaths also informs the tree and the
    // running operation and corrects the highlight count.
    if (std::strcmp(key, "pckPth") == 0) {
        removePickPaths(nullptr);
        return;
    }
    removeAttribute(attributes, key);
}

void SpTdbENTITY::removePickPaths(const SpTdrawPATH* prefix)
{
    SpTdrawPATHlst* list = pathList(attributes, "pckPth");
    if (!list) return;
    // The tree refreshes each occurrence's icon and the running operation lets go of its pick,
    // while the list still holds the path.
    SpTbasicARRAY<SpTdrawPATH*> going;
    // A null prefix selects every path in the list. The matches are gathered in an array first, so
    // the hooks are called from that array and not from inside a walk of the list.
    list->collectWithPrefix(prefix, going);
    for (int32_t i = 0; i < going.count; ++i) {
        if (pickTreeHooks.refreshNodeIcon) pickTreeHooks.refreshNodeIcon(going.items[i], this);
        if (pickDropHooks.dropOperationPick) pickDropHooks.dropOperationPick(going.items[i], this);
    }
    // The number of paths removed comes off the global count: with 5 highlights and 2 matching
    // paths, 3 remain. Leaving the count too high would keep the model drawn entity by entity.
    highlightedEntityCount -= list->removeWithPrefix(prefix);
    // An emptied list goes away with its attribute, so a stored list has at least one path. The
    // list pointer must not be used after this.
    if (list->empty()) removeAttribute(attributes, "pckPth");
}

// Clears this entity, then everything below it, with each child given the prefix that fits its own
// depth. Clearing prefix {A} on an instance B reaches the members of B's definition with {A, B},
// so their states under other instances stay.
void SpTdbENTITY::removePathState(const SpTdrawPATH* prefix, const char* key, bool wholeEntity)
{
    if (wholeEntity) clearEntityState(key);
    if (std::strcmp(key, "pckPth") == 0) {
        removePickPaths(prefix);
    } else if (SpTdrawPATHlst* list = pathList(attributes, key)) {
        list->removeWithPrefix(prefix);
        if (list->empty()) removeAttribute(attributes, key);
    }
    visitPathChildren(prefix, [&](SpTdbENTITY* child, const SpTdrawPATH* childPrefix) {
        child->removePathState(childPrefix, key, wholeEntity);
    });
}

void clearOccurrenceState(SpTdbENTITY* entity, const char* key, bool wholeEntity)
{
    if (!entity) return;
    SpTdbENTITY* reference = entity;
    // Instances hold bodies, not faces, so the occurrences of a face are found through its body.
    if (entity->type == kTypeFace) reference = static_cast<SpTdbFACE*>(entity)->getBody();
    SpTdbMODEL* model = docData.currentModel;
    const bool topLevel = reference && isTopTypeCode(reference->type) &&
                          static_cast<SpTdbTOPent*>(reference)->isRegisteredInModel();
    SpTdrawPATHlst paths;
    if (model && reference && !topLevel) SpTdbINSTANCE::collectOccurrencePaths(*model, reference, paths);
    // No paths means a top-level entity, one that no instance reaches, or no current model. The
    // null prefix then clears the key on every occurrence, here and below.
    if (paths.empty()) {
        entity->removePathState(nullptr, key, wholeEntity);
        return;
    }
    // A body reached through {A} and {B} is cleared once for each, and with wholeEntity its
    // whole-entity state is cleared on each pass too, which does no harm the second time.
    for (SpTtLiter<SpTdrawPATH*> it(paths.paths); it.advance();)
        if (*it.value()) entity->removePathState(*it.value(), key, wholeEntity);
}

namespace {

void colorOccurrence(SpTdbENTITY* entity, SpTdrawPATH& path, SpTcolor* color, bool alsoWhole)
{
    if (alsoWhole) entity->setColor(color);
    entity->setPathColor(&path, color);
}

} // namespace

// The path grows by one instance per level. Starting from an empty path, instance A holding
// instance B holding body C gives A the empty path, B {A}, and C with its faces {A, B}.
void colorOccurrenceTree(SpTdbTOPent* instance, SpTdrawPATH& path, SpTcolor* color, bool alsoWhole)
{
    if (!instance || !color) return;
    colorOccurrence(instance, path, color, alsoWhole);
    SpTrefLIST<SpTdbTOPent>* members = instance->definitionMembers();
    // This return comes before the push, so the path is still balanced for the caller.
    if (!members) return;
    path.push(instance);
    for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) {
        SpTdbTOPent* member = it.item();
        if (!member) continue;
        // A nested instance is coloured by the first step of the recursive call, so it is not
        // coloured here as well.
        if (member->type == kTypeAssembly) {
            colorOccurrenceTree(member, path, color, alsoWhole);
            continue;
        }
        colorOccurrence(member, path, color, alsoWhole);
        if (member->type != kTypeBody) continue;
        for (SpTpLiter<SpTdbSHELL> shell(static_cast<SpTdbBODY*>(member)->shells); shell.advance();)
            for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance();)
                if (face.item()) colorOccurrence(face.item(), path, color, alsoWhole);
    }
    // Undoes the push above; without it the next sibling would be coloured on a path that runs
    // through this instance.
    path.pop();
}

void SpTdbENTITY::applyColor(SpTcolor* color)
{
    // A drawing passes the colour to its members and takes none itself. Empty slots in the member
    // array are skipped.
    if (type == kTypeDrawing) {
        auto* drawing = static_cast<SpTdbDRAWING*>(this);
        for (int32_t i = 0; i < drawing->members.count; ++i)
            if (drawing->members.items[i]) drawing->members.items[i]->setColor(color);
        return;
    }
    SpTdbMODEL* model = docData.currentModel;
    // An instance registered in its model takes the colour as a whole, and so does any instance
    // when there is no current model to search for occurrences.
    if (type != kTypeAssembly || !model || static_cast<SpTdbTOPent*>(this)->isRegisteredInModel()) {
        setColor(color);
        return;
    }
    // A nested instance: its own colour would reach every occurrence, so each gets its own.
    SpTdrawPATHlst paths;
    SpTdbINSTANCE::collectOccurrencePaths(*model, this, paths);
    for (SpTtLiter<SpTdrawPATH*> it(paths.paths); it.advance();)
        if (*it.value()) setPathColor(*it.value(), color);
}

// The map receives borrowed pointers into the stored lists, so removing path states makes them
// invalid. An entity gets an entry once a path matches, so no vector in the map is empty.
void SpTdbENTITY::collectPathStates(const SpTdrawPATH* prefix, const char* key, SpTpathSTATEmap& out)
{
    if (const SpTdrawPATHlst* list = pathList(attributes, key)) {
        auto* node = list->paths.head;
        // The list is circular and the walk stops on returning to the head. The body runs before
        // the test, so the list must hold at least one node, which is why removal drops emptied
        // lists.
        do {
            if (node->value && (!prefix || prefix->isPrefixOf(*node->value))) out[this].push_back(node->value);
            node = node->next;
        } while (node != list->paths.head);
    }
    visitPathChildren(prefix, [&](SpTdbENTITY* child, const SpTdrawPATH* childPrefix) {
        child->collectPathStates(childPrefix, key, out);
    });
}

void SpTdbENTITY::setName(SpTdbNAMEregistry* registry, const char16_t* wanted)
{
    // The old name is released before the new one is registered, so an entity can ask again for
    // the name it already has. With a null registry it stays nameless.
    SpTdbNAMEregistry::releaseEntityName(std::exchange(name, nullptr));
    if (!registry) return;
    if (wanted && *wanted) name = registry->registerName(wanted, this);
    if (!name) name = registry->autoName(SpTwstr(typeNameOf(type)), this);
}

void SpTdbENTITY::forgetName()
{
    // Nulling the member keeps the destructor from releasing the same name a second time.
    delete std::exchange(name, nullptr);
}

// The name buffers are per thread: writers read names from pool threads.
const char16_t* SpTdbENTITY::getName() const
{
    static thread_local char16_t buffer[kNameBufferSize];
    copyName(buffer, kNameBufferSize);
    return buffer;
}

void SpTdbENTITY::copyName(char16_t* out, int32_t size) const
{
    if (!out || size <= 0) return;
    const SpTwstr text = name ? SpTdbNAMEregistry::getNameText(*name) : SpTwstr(kNoName, 8);
    // One place is kept for the terminating zero: with size 5, "Bracket" is cut to "Brac".
    const int32_t n = std::min(text.textLength(), size - 1);
    std::copy(text.text(), text.text() + n, out);
    out[n] = 0;
}

const char* SpTdbENTITY::getNameNarrow() const
{
    // This buffer is separate from getName's, but the next call on the same thread overwrites it,
    // whichever entity it is for. Copy the text before asking for a second name.
    static thread_local char buffer[kNameBufferSize];
    toNarrow(getName(), buffer, kNameBufferSize);
    return buffer;
}

const char16_t* SpTdbENTITY::getNameWithMarker() const
{
    static thread_local char16_t buffer[kNameBufferSize];
    buffer[0] = u'>';
    // The marker takes the first place, so the name gets one place less than in getName.
    copyName(buffer + 1, kNameBufferSize - 1);
    return buffer;
}

SpTnameRECORD SpTdbENTITY::getNameRecord() const
{
    SpTnameRECORD record;
    if (name && name->entry) {
        record.base = name->entry->base;
        record.number = name->number;
    }
    return record;
}

void SpTdbENTITY::setSourceId(int32_t format, int32_t id, int32_t nodeId)
{
    const char* key = sourceKeyOf(format);
    // The first id of a format stays: a second call for that format changes neither the id nor the
    // node id. Ids of different formats can stand side by side.
    if (!key || findAttribute(attributes, key).present()) return;
    addAttribute(attributes, key, kAttriInt32, SpTattriVALUE::ofInt32(id));
    if (format == kSourceXt && nodeId >= 0)
        addAttribute(attributes, "XtNodeId", kAttriInt32, SpTattriVALUE::ofInt32(nodeId));
}

// With several formats present the table order decides. An entity carrying Step id 12 and Xt id 40
// answers kSourceStep with id 12 and node id -1; the Xt node id is read when the Xt entry itself
// is the first found.
int32_t SpTdbENTITY::getSourceId(int32_t& id, int32_t& nodeId) const
{
    nodeId = -1;
    for (const SourceKey& key : kSourceLookup) {
        const SpTattriVALUE v = findAttribute(attributes, key.name);
        if (!v.present()) continue;
        id = v.i;
        if (key.format == kSourceXt) nodeId = findIntAttribute(attributes, "XtNodeId", -1);
        return key.format;
    }
    id = -1;
    return kSourceNone;
}

SpTdbENTITY* SpTdbENTITY::findBySourceId(int32_t id)
{
    int32_t own = 0, node = 0;
    // The format test matters because an entity without a source id reports -1, and a search for
    // -1 would otherwise match it. The format itself is not compared, so equal ids from different
    // formats both match.
    if (getSourceId(own, node) != kSourceNone && own == id) return this;
    return findBySourceIdBelow(id);
}

// ---- SpTdbTOPent -------------------------------------------------------------------------

SpTdbTOPent::SpTdbTOPent(int32_t typeCode, SpTdbMODEL* owner) : SpTdbENTITY(typeCode), ownerModel(owner)
{
    // The members are already initialised, so what addEntity stores in the entity is not
    // overwritten afterwards. The derived class is not built yet, so addEntity must not rely on
    // its virtual functions.
    if (owner) owner->addEntity(this);
}

SpTdbTOPent::~SpTdbTOPent()
{
    // Has to run while the layer list is still filled, since that list names the layers to detach
    // from; it is cleared at the end.
    detachDyingEntity(layers, this);
    // A model that is being destroyed is left alone, and its groups, views and slots are not
    // searched for each dying entity.
    if (ownerModel && !ownerModel->beingDestroyed) {
        for (SpTpLiter<SpTdbTOPent> it(ownerModel->getGroups()); it.advance();) it.item()->dropMember(this);
        for (SpTpLiter<SpTview> it(ownerModel->getViews()); it.advance();) it.item()->removeMember(this);
        // Custom views the user saves hold no members, but one read from a file may.
        for (SpTpLiter<SpTview> it(ownerModel->getCustomViews()); it.advance();) it.item()->removeMember(this);
        // The count has already reached zero: the slot is emptied without a release.
        if (ownerModel->entityAt(arrayIndex) == this) ownerModel->entities.items[arrayIndex] = nullptr;
    }
    layers.clear();
}

bool SpTdbTOPent::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbENTITY::writeNative(out)) return false;
    // Layers are written as positions, so they must be looked up in the model the stream writes,
    // if it names one, and not in the owner. A position of -1 stands for no model.
    SpTdbMODEL* model = out.model() ? out.model() : ownerModel;
    out.writeValue<int32_t>(layers.count());
    for (SpTpLiter<SpTlayer> it(layers); it.advance();)
        out.writeValue<int32_t>(model ? layerPosition(model->getLayers(), it.item()) : -1);
    out.writeValue<uint8_t>(blanked);
    out.writeValue<uint8_t>(drawingMember);
    out.writeValue<int32_t>(arrayIndex);
    out.writeValue<uint8_t>(ownerModel ? 1 : 0);
    // The results of the single writes are not tested; the stream's failure state answers for all
    // of them here.
    return !out.failed();
}

namespace {

// The layer at a position of the model's list; beyond the end the last layer.
SpTlayer* layerAtPosition(SpTdbMODEL* model, int32_t position)
{
    if (!model || position < 0 || !model->hasLayers()) return nullptr;
    SpTrefLIST<SpTlayer>& list = model->getLayers();
    // The list is circular, so the node before the head is the last one. With three layers,
    // position 7 gives the third.
    return position >= list.count() ? list.head->previous->value : list.nodeAt(position)->value;
}

} // namespace

bool SpTdbTOPent::readNative(SpTdbREADstream& in)
{
    if (!SpTdbENTITY::readNative(in)) return false;
    SpTdbMODEL* model = in.model();
    // Up to version 150 a record holds exactly one layer position and no count, hence the starting
    // value of 1. Later versions store the count, which is checked against the data left at 4
    // bytes a position before the loop trusts it.
    int32_t count = 1;
    if (in.version() > 150 && (!in.readValue(count) || !in.hasRoomFor(count, 4))) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t position = -1;
        if (!in.readValue(position)) return false;
        // Only the entity's side: the layer records list their own members.
        SpTlayer* layer = layerAtPosition(model, position);
        // A layer is taken once, even when two positions beyond the end both resolve to the last
        // layer.
        if (layer && layers.indexOf(layer) < 0) layers.appendToList(layer);
    }
    uint8_t hasOwner = 0;
    if (!in.readValue(blanked) || !in.readValue(drawingMember) || !in.readValue(arrayIndex) || !in.readValue(hasOwner))
        return false;
    // This sets the owner without registering the entity: isRegisteredInModel stays false until
    // the model's slot at arrayIndex holds it.
    if (hasOwner == 1) ownerModel = model;
    return true;
}

bool SpTdbTOPent::isInModelDisplayList() const
{
    switch (type) {
    case kTypeBody: case kTypeAssembly: case kTypeCompCrv: case kTypePolygon:
    case kTypeCurve: case kTypeSurface:
        return true;
    default:
        return false;
    }
}

void SpTdbTOPent::toIges(SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    // A type with no service registered does nothing here, and the same holds for the forwarding
    // methods down to drawForSelection.
    if (auto fn = entityServices(type).toIges) fn(*this, out, context, path);
}

void SpTdbTOPent::writeVrml(SpTvrmlLN* writer, const SpTviewMATRIX* extra, SpTdrawPATH* path, SpTcolor* inherited)
{
    if (auto fn = entityServices(type).writeVrml) fn(*this, writer, extra, path, inherited);
}

void SpTdbTOPent::buildDisplayList(double modelSize, double surfaceSize, bool keep)
{
    if (auto fn = entityServices(type).buildDisplayList) fn(*this, modelSize, surfaceSize, keep);
}

void SpTdbTOPent::restoreDisplayList()
{
    if (auto fn = entityServices(type).restoreDisplayList) fn(*this);
}

void SpTdbTOPent::draw(SpTdrawPATH* path, SpTcolor* defaultColor)
{
    if (auto fn = entityServices(type).draw) fn(*this, path, defaultColor);
}

void SpTdbTOPent::drawForSelection(SpTdrawPATH* path, SpTpickCANDIDATES* picked)
{
    if (auto fn = entityServices(type).drawForSelection) fn(*this, path, picked);
}

void SpTdbTOPent::scaleUniformOnce(double factor)
{
    if (findAttribute(attributes, "xformed").present()) return;
    // The mark is set before the transform, so an entity reached again in the same pass is left
    // alone: scaled by 2 through two instances it grows by 2, not 4. It must be cleared before the
    // next scaling.
    addAttribute(attributes, "xformed", kAttriInt32, SpTattriVALUE::ofInt32(1));
    transform(SpTviewMATRIX(factor, factor, factor));
}

void SpTdbTOPent::clearTransformedMark()
{
    removeAttribute(attributes, "xformed");
}

void SpTdbTOPent::reassignOwnerModel(SpTdbMODEL* model)
{
    if (ownerModel) ownerModel = model;
}

void SpTdbTOPent::getBoundingBoxes(SpTboxREC&, SpTboxREC&) {}

bool SpTdbTOPent::getBodyCounts(int32_t&, int32_t&, int32_t&, int32_t&) const { return false; }

void SpTdbTOPent::translate(const double* v)
{
    transform(SpTviewMATRIX::makeTranslation(v[0], v[1], v[2]));
}

void SpTdbTOPent::rotateAboutAxis(const double* point, const double* axis, double angle)
{
    // The rotation matrix wants a unit direction; a zero one names no axis.
    double unit[3];
    if (normalizeVector(unit, axis, 3) != 1) return;
    transform(SpTviewMATRIX(point, unit, angle));
}

// Moves the point to the origin, scales there and moves back. With p at x = 10 and factor 2, a
// point at x = 12 goes to 2, then 4, then 14, while p stays put. The point is read again at the
// end, so it must not lie in data that transform changes.
void SpTdbTOPent::scaleAboutPoint(const double* p, double factor)
{
    transform(SpTviewMATRIX::makeTranslation(-p[0], -p[1], -p[2]));
    scaleUniformOnce(factor);
    // Without this a second call would find the mark and leave out its scaling.
    clearTransformedMark();
    transform(SpTviewMATRIX::makeTranslation(p[0], p[1], p[2]));
}

bool SpTdbTOPent::isRegisteredInModel() const
{
    // Having an owner is not enough: a nested entity can have one too. The slot at its index must
    // hold this very entity.
    return ownerModel && ownerModel->entityAt(arrayIndex) == this;
}

void SpTdbTOPent::addLayer(SpTlayer* layer)
{
    if (!layer || layers.indexOf(layer) >= 0) return;
    layers.appendToList(layer);
    // The link has two sides, and the layer is told only if it does not already list the entity.
    if (!layer->hasMember(this)) layer->noteLister(this);
}

bool SpTdbTOPent::isBlankedOnPathTop(const SpTdrawPATH* path) const
{
    if (blanked) return true;
    if (!path || path->empty()) return false;
    // The blanked flag above hides every occurrence; this list hides single ones and needs an
    // equal path, so a path that merely begins the same does not count.
    const SpTdrawPATHlst* list = pathList(attributes, "blnkPth");
    return list && list->findNode(*path);
}

SpTcolor* SpTdbTOPent::displayColor(SpTdrawPATH* path, SpTcolor* current, bool& picked)
{
    // Set first so that the caller gets a definite answer even when no display hook is filled.
    picked = false;
    return displayHooks.displayColor ? displayHooks.displayColor(*this, path, current, picked) : nullptr;
}

// ---- filters -----------------------------------------------------------------------------

bool isSolidBody(const SpTdbTOPent* entity)
{
    int32_t kind = 0, shells = 0, firstShellFaces = 0, faces = 0;
    if (!entity || entity->type != kTypeBody || !entity->getBodyCounts(kind, shells, firstShellFaces, faces))
        return false;
    // An open body of kind 0 with six faces in its first shell counts as solid, while one with a
    // single face does not. The shell count and the total face count play no part.
    return kind == 1 || firstShellFaces > 1;
}

bool isSurfaceLike(const SpTdbTOPent* entity)
{
    if (!entity) return false;
    const int32_t t = entity->type;
    return t == kTypeSurface || t == kTypeBody || t == kTypeAssembly || t == kTypePolygon;
}

bool filterDrawingMembers(SpTdbTOPent* entity) { return entity->isDrawingMember(); }

bool filterNotSolidNotInstance(SpTdbTOPent* entity)
{
    // Instances are left out whatever they contain. Bodies that isSolidBody turns down still pass,
    // along with curves and the other types.
    return entity->type != kTypeAssembly && !isSolidBody(entity);
}

bool filterSurfaceLike(SpTdbTOPent* entity)
{
    // isSurfaceLike goes first because it also rejects null, which keeps the type from being read
    // through a null pointer.
    return isSurfaceLike(entity) && entity->type != kTypeAssembly;
}

bool filterNotSurfaceLike(SpTdbTOPent* entity) { return !isSurfaceLike(entity); }
