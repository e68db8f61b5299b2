// Layers, views, and the unique-name reservation of the layer and view name tables.
#include "modeldb/SpTlayer.h"

#include "foundation/SpTstr.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

// Gives access to a face's layer list; while layersOf is unset, layerListOf reports that faces
// have none.
SpTfaceLAYERhooks faceLayerHooks;

namespace {

const char16_t* entryName(const SpTnameHASH::Entry* entry)
{
    // A missing entry or name reads as empty text, so callers never get null.
    return entry && entry->name ? entry->name.get() : u"";
}

// ">" followed by the name, in a shared buffer for list views.
const char16_t* withMarker(const char16_t* name)
{
    // Layers and views share this one buffer, so the returned pointer keeps its text only until
    // the next marked name is asked for.
    static std::u16string buffer;
    buffer = u">";
    buffer += name;
    return buffer.c_str();
}

// Clears the name and the item pointer but does not delete the entry itself.
void freeEntry(SpTnameHASH::Entry* entry)
{
    if (!entry) return;
    SpTnameHASH::setEntryName(*entry, nullptr);
    entry->item = nullptr;
}

// Unlinks the node holding the layer from a layer list.
void unlinkLayer(SpTgenLIST<SpTlayer*>& list, const SpTlayer* layer)
{
    auto* node = list.head;
    if (!node) return;
    // The list is a ring, so the walk ends on coming back to the head. It returns right after a
    // removal and does not touch the removed node again.
    do {
        if (node->value == layer) {
            list.remove(node);
            return;
        }
        node = node->next;
    } while (node != list.head);
}

bool listHasLayer(const SpTgenLIST<SpTlayer*>& list, const SpTlayer* layer)
{
    return list.indexOf(const_cast<SpTlayer*>(layer)) >= 0;
}

// Layers holding members whose lists do not name them: a dying entity must leave these too.
std::vector<SpTlayer*> layersWithUnlistedMembers;

} // namespace

// Null means the entity keeps no layer list, so callers test the result before using it.
SpTgenLIST<SpTlayer*>* layerListOf(SpTdbENTITY* entity)
{
    if (!entity) return nullptr;
    if (entity->type == kTypeFace) return faceLayerHooks.layersOf ? faceLayerHooks.layersOf(entity) : nullptr;
    if (!isTopTypeCode(entity->type)) return nullptr;
    return &static_cast<SpTdbTOPent*>(entity)->layers;
}

// A grow step below 1 is raised to 1. The name entry and the layer then point to each other, until
// the destructor clears the entry.
SpTlayer::SpTlayer(SpTnameHASH::Entry* entry, int32_t growStep)
    : members(growStep < 1 ? 1 : growStep), nameEntry(entry)
{
    if (nameEntry) nameEntry->item = this;
}

SpTlayer::~SpTlayer()
{
    // Each member's own list points back here and would dangle after the layer's death, so the
    // layer takes itself out of all of them.
    for (int32_t i = members.count - 1; i >= 0; --i) {
        if (SpTgenLIST<SpTlayer*>* list = layerListOf(members.items[i])) unlinkLayer(*list, this);
    }
    // These entities have left the member slots but still name the layer, so the loop above cannot
    // reach them.
    for (SpTdbENTITY* lister : m_listers)
        if (SpTgenLIST<SpTlayer*>* list = layerListOf(lister)) unlinkLayer(*list, this);
    if (m_holdsUnlisted) std::erase(layersWithUnlistedMembers, this);
    freeEntry(nameEntry);
}

void SpTlayer::addEntity(SpTdbENTITY* entity)
{
    if (!entity || hasMember(entity)) return;
    members.append(entity);
    // As a member again, the entity is reached through the slots. Its list may still name this
    // layer from before, hence the test ahead of the append.
    dropLister(entity);
    SpTgenLIST<SpTlayer*>* list = layerListOf(entity);
    if (list && !listHasLayer(*list, this)) list->appendToList(this);
}

bool SpTlayer::clearSlots(const SpTdbENTITY* entity)
{
    // A file may list a member twice: every slot holding it is emptied.
    bool found = false;
    // A null entity ends the loop at once; otherwise it would match the slots already emptied.
    // Slots are set to null and not closed up, so the other members keep their positions.
    for (int32_t i = 0; entity && i < members.count; ++i) {
        if (members.items[i] != entity) continue;
        members.items[i] = nullptr;
        found = true;
    }
    return found;
}

// Unlike removeEntity, this leaves the layer in the entity's own list and notes the entity as a
// lister, so that the destructor can still unlink it.
bool SpTlayer::emptyMemberSlot(SpTdbENTITY* entity)
{
    if (!clearSlots(entity)) return false;
    SpTgenLIST<SpTlayer*>* list = layerListOf(entity);
    if (list && listHasLayer(*list, this)) noteLister(entity);
    return true;
}

bool SpTlayer::removeEntity(SpTdbENTITY* entity)
{
    // The clean-up below runs for a non-member too, since a lister has no slot; the result tells
    // only whether a slot was held.
    const bool wasMember = clearSlots(entity);
    dropLister(entity);
    // The layer cannot find a former member when it dies, so the member forgets it now.
    if (SpTgenLIST<SpTlayer*>* list = layerListOf(entity)) unlinkLayer(*list, this);
    return wasMember;
}

void SpTlayer::noteLister(SpTdbENTITY* entity)
{
    if (entity && !isListedBy(entity)) m_listers.push_back(entity);
}

bool SpTlayer::isListedBy(const SpTdbENTITY* entity) const
{
    return std::find(m_listers.begin(), m_listers.end(), entity) != m_listers.end();
}

void SpTlayer::dropLister(const SpTdbENTITY* entity)
{
    std::erase(m_listers, entity);
}

void SpTlayer::noteUnlistedMember()
{
    // The flag keeps the layer in the shared list just once and tells the destructor whether to
    // take it out.
    if (m_holdsUnlisted) return;
    m_holdsUnlisted = true;
    layersWithUnlistedMembers.push_back(this);
}

// Start with position at -1; each call goes on from the slot after the last one found. With a
// face, an empty slot and another entity as members, the first call returns the third with
// position 2.
SpTdbENTITY* SpTlayer::nextNonFaceMember(int32_t& position) const
{
    for (++position; position < members.count; ++position) {
        SpTdbENTITY* e = members.items[position];
        if (e && e->type != kTypeFace) return e;
    }
    return nullptr;
}

const char16_t* SpTlayer::getName() const { return entryName(nameEntry); }

const char* SpTlayer::getNameNarrow() const
{
    // Each thread has its own buffer, and the next call on that thread overwrites it, whichever
    // layer is asked.
    static thread_local char buffer[1024];
    toNarrow(getName(), buffer, sizeof buffer);
    return buffer;
}

const char16_t* SpTlayer::getNameWithMarker() const { return withMarker(getName()); }

void addEntityToLayers(const SpTgenLIST<SpTlayer*>& layers, SpTdbENTITY* entity)
{
    SpTpLiter<SpTlayer> it(layers);
    while (it.advance()) it.item()->addEntity(entity);
}

void removeEntityFromLayers(const SpTgenLIST<SpTlayer*>& layers, SpTdbENTITY* entity)
{
    // The list may be the entity's own, which removeEntity shortens: walk a copy.
    std::vector<SpTlayer*> snapshot;
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) snapshot.push_back(it.item());
    for (SpTlayer* layer : snapshot) layer->removeEntity(entity);
}

void detachDyingEntity(const SpTgenLIST<SpTlayer*>& ownLayers, SpTdbENTITY* entity)
{
    removeEntityFromLayers(ownLayers, entity);
    // The first step reaches only layers the entity's own list names. This one empties slots in
    // layers that list does not name, which would otherwise keep a pointer to the dead entity.
    for (SpTlayer* layer : layersWithUnlistedMembers) layer->clearSlots(entity);
}

int32_t layerPosition(const SpTrefLIST<SpTlayer>& modelLayers, const SpTlayer* layer)
{
    return layer ? modelLayers.indexOf(const_cast<SpTlayer*>(layer)) : -1;
}

// Without a matrix the view keeps the one it was constructed with.
SpTview::SpTview(SpTnameHASH::Entry* entry, const SpTviewMATRIX* m, int32_t growStep)
    : members(growStep < 1 ? 1 : growStep), nameEntry(entry)
{
    if (m) matrix = *m;
    if (nameEntry) nameEntry->item = this;
}

SpTview::~SpTview()
{
    // Members need no unlinking here, because addMember records nothing in the entity.
    freeEntry(nameEntry);
}

void SpTview::addMember(SpTdbTOPent* entity)
{
    if (entity && members.indexOf(entity) < 0) members.append(entity);
}

bool SpTview::removeMember(SpTdbTOPent* entity)
{
    const int32_t i = entity ? members.indexOf(entity) : -1;
    if (i < 0) return false;
    // The slot stays as null so that later members keep their index; a walk over the members must
    // skip nulls, as widenBox does.
    members.items[i] = nullptr;
    return true;
}

void SpTview::widenBox(SpTboxREC& box, bool visibleOnly, SpTdrawPATH* path) const
{
    for (int32_t i = members.count - 1; i >= 0; --i) {
        SpTdbTOPent* member = members.items[i];
        // The blanking test applies only when visibleOnly is set; otherwise blanked members widen
        // the box too.
        if (!member || (visibleOnly && member->isBlankedOnPath(path))) continue;
        widenBoxByEntity(box, member, visibleOnly, path);
    }
}

void SpTview::getVisibleBox(SpTboxREC& box) const
{
    // The walk starts from a fresh path, and the caller's box is widened, not reset first.
    SpTdrawPATH path;
    widenBox(box, true, &path);
}

void SpTview::rename(SpTnameHASH::Entry* newEntry)
{
    // Without this return, freeing the old entry would wipe the name the view is about to keep.
    if (newEntry == nameEntry) return;
    freeEntry(nameEntry);
    nameEntry = newEntry;
    if (nameEntry) nameEntry->item = this;
}

void SpTview::scaleTranslation(double factor)
{
    // The attribute marks a view already scaled, so a second call does nothing: a translation of
    // 10 with factor 2 becomes 20 and stays 20.
    if (findAttribute(attributes, "xformed").present()) return;
    addAttribute(attributes, "xformed", kAttriInt32, SpTattriVALUE::ofInt32(1));
    for (int c = 0; c < 3; ++c) matrix.m[3][c] *= factor;
}

const char16_t* SpTview::getName() const { return entryName(nameEntry); }

const char16_t* SpTview::getNameWithMarker() const { return withMarker(getName()); }

SpTnameHASH::Entry* reserveUniqueName(SpTnameHASH& table, const char16_t* name)
{
    auto counterText = [&table] {
        // An int32 needs at most 11 characters, sign included. No terminator is written, as the
        // string is built from the range.
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(table.nameCounter++)).ptr;
        return std::u16string(digits, end);
    };
    // A missing or empty name starts from the counter. A taken name is replaced whole, not
    // extended: if "A" exists and the counter is at 7, "7" is tried next, then "8". Numbers tried
    // and found taken are used up.
    std::u16string text = name && *name ? std::u16string(name) : counterText();
    int32_t index = 0;
    while (table.findOrInsert(text.c_str(), index) == SpTnameHASH::kPresent) text = counterText();
    // The loop ends only when the text was not yet present, so index refers to the entry reserved
    // for it.
    return table.entryAt(index);
}
