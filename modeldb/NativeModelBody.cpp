// The model's part of the native file: the body (counts, file name, units, name table, lists,
// layer, dimension-group and view records, entity array, active LCS) and the joining of a model
// read on its own into the current one.
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTlayer.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t kMaxLayerNameUnits = 2560;
constexpr int32_t kMaxOldNameBytes = 1024;
constexpr int32_t kMaxRegistryTextUnits = 1024;
constexpr int32_t kMaxFileNameUnits = 32768;
constexpr uint64_t kRegistryEntryBytes = 25;
constexpr uint64_t kLayerRecordBytes = 21;
constexpr uint64_t kDimGroupRecordBytes = 17;
constexpr uint64_t kViewRecordBytes = 157;

void writeTypeRecord(SpTdbWRITEstream& out, const SpTdbENTITY* entity)
{
    const int32_t code = entity ? entity->type : kTypeNone;
    out.writeValue<int32_t>(code);
    if (code == kTypeDimension) out.writeValue<int32_t>(dimensionSubtypeOf ? dimensionSubtypeOf(*entity) : 0);
}

const char16_t* nameOfEntry(const SpTnameHASH::Entry* entry)
{
    return entry && entry->name ? entry->name.get() : u"";
}

void writeViewRecord(SpTdbWRITEstream& out, const SpTview& view)
{
    writeAttributeList(view.attributes, out);
    writeRefArray(view.members, out);
    out.writeBytes(view.matrix.m, sizeof view.matrix.m);
    out.writeValue<double>(view.scale);
    writeWideText(out, SpTwstr(nameOfEntry(view.nameEntry)));
    out.writeValue<double>(view.halfHeight);
    out.writeValue<double>(view.depth);
}

// Layer and view names: wide text, or 8-bit text in old files, each with its own limit.
bool readTableName(SpTdbREADstream& in, SpTwstr& name)
{
    return readWideText(in, name, in.version() >= 91 ? kMaxLayerNameUnits : kMaxOldNameBytes);
}

bool readViewRecord(SpTdbREADstream& in, SpTview& view, SpTnameHASH& names)
{
    SpTwstr name;
    if (!readAttributeList(view.attributes, in) || !readRefArray(view.members, in, false) ||
        !in.readBytes(view.matrix.m, sizeof view.matrix.m) || !in.readValue(view.scale) || !readTableName(in, name))
        return false;
    view.halfHeight = view.depth = -1.0;
    if (in.version() >= 140 && (!in.readValue(view.halfHeight) || !in.readValue(view.depth))) return false;
    view.rename(reserveUniqueName(names, name.text()));
    return true;
}

bool readLayerRecord(SpTdbREADstream& in, SpTlayer& layer, SpTnameHASH& names)
{
    SpTwstr name;
    if (!readAttributeList(layer.attributes, in) || !readRefArray(layer.members, in) || !readTableName(in, name))
        return false;
    layer.nameEntry = reserveUniqueName(names, name.text());
    layer.nameEntry->item = &layer;
    return true;
}

// The layer records and the entities' layer lists are restored as the file has them, even where
// they disagree (a layer's removal of an entity leaves the entity's list in older files); each
// layer learns the links only one side records. A member that cannot carry layers is damage.
bool noteOneSidedLayerLinks(SpTrefLIST<SpTlayer>& layers, const std::vector<SpTdbENTITY*>& made)
{
    std::unordered_map<const SpTlayer*, std::unordered_set<const SpTdbENTITY*>> membersOf;
    for (SpTpLiter<SpTlayer> it(layers); it.advance();) {
        SpTlayer* layer = it.item();
        auto& members = membersOf[layer];
        for (int32_t i = 0; i < layer->members.count; ++i) {
            SpTdbENTITY* member = layer->members.items[i];
            if (!member) continue;
            SpTgenLIST<SpTlayer*>* list = layerListOf(member);
            if (!list) return false;
            members.insert(member);
            if (list->indexOf(layer) < 0) layer->noteUnlistedMember();
        }
    }
    for (SpTdbENTITY* entity : made) {
        SpTgenLIST<SpTlayer*>* list = layerListOf(entity);
        if (!list) continue;
        for (SpTpLiter<SpTlayer> it(*list); it.advance();)
            if (!membersOf[it.item()].count(entity)) it.item()->noteLister(entity);
    }
    return true;
}

// A count of records that each take at least recordBytes. A source of unknown length (a pipe)
// cannot refuse a count, so counts are also bounded by what any real model holds.
constexpr int32_t kMaxRecordCount = 1 << 24;
bool readCount(SpTdbREADstream& in, int32_t& count, uint64_t recordBytes)
{
    return in.readValue(count) && count <= kMaxRecordCount && in.hasRoomFor(count, recordBytes);
}

} // namespace

// ---- writing -------------------------------------------------------------------------------

bool SpTdbMODEL::writeBody(SpTdbWRITEstream& out, int32_t /*version*/)
{
    out.writeValue<int32_t>(m_layers->count());
    out.writeValue<int32_t>(m_dimGroups ? m_dimGroups->count() : 0);
    out.writeValue<int32_t>(m_views->count());
    out.writeValue<int32_t>(m_customViews->count());
    writeWideText(out, text);
    units.writeNative(out);

    // The registry twice in one order: the entries, then the records of their holders.
    for (int32_t b = 0; b < kRegistryBuckets; ++b) {
        const int32_t n = names.bucketSize(b);
        out.writeValue<int32_t>(n);
        for (int32_t k = 0; k < n; ++k) {
            const SpTdbTXTelmt* entry = names.entryAt(b, k);
            writeWideText(out, entry->base);
            out.writeValue<int32_t>(entry->seeded);
            writeTypeRecord(out, entry->bare);
            writeArrayHeader(out, arrayHeaderOf(entry->numbered));
            for (int32_t i = 0; i < entry->numbered.count; ++i) writeTypeRecord(out, entry->numbered.items[i]);
        }
    }
    for (int32_t b = 0; b < kRegistryBuckets; ++b) {
        for (int32_t k = 0, n = names.bucketSize(b); k < n; ++k) {
            const SpTdbTXTelmt* entry = names.entryAt(b, k);
            if (entry->bare) entry->bare->writeNative(out);
            for (int32_t i = 0; i < entry->numbered.count; ++i)
                if (SpTdbENTITY* e = entry->numbered.items[i]) e->writeNative(out);
        }
    }
    out.writeValue<int32_t>(names.reservedWord);

    writeRefList(*m_groups, out);
    writeRefList(*m_drawings, out);
    writeRefList(*m_lcs, out);
    for (SpTpLiter<SpTlayer> it(*m_layers); it.advance();) {
        writeAttributeList(it.item()->attributes, out);
        writeRefArray(it.item()->members, out);
        writeWideText(out, SpTwstr(nameOfEntry(it.item()->nameEntry)));
    }
    if (m_dimGroups)
        for (SpTpLiter<SpTdimGROUP> it(*m_dimGroups); it.advance();) it.item()->writeNative(out);
    for (SpTpLiter<SpTview> it(*m_views); it.advance();) writeViewRecord(out, *it.item());
    for (SpTpLiter<SpTview> it(*m_customViews); it.advance();) writeViewRecord(out, *it.item());
    writeRefArray(entities, out);

    // An active LCS of another model has no name here.
    SpTdbLCS* active = getActiveLcs();
    const bool ours = active && active->getNameRegistry() == &names;
    out.writeValue<uint8_t>(ours ? 1 : 0);
    if (ours) writeEntityRef(active, out);
    return !out.failed();
}

// ---- reading -------------------------------------------------------------------------------

namespace {

// The entities of one registry entry as the file lists them, for the records that follow.
bool readRegistryEntry(SpTdbREADstream& in, SpTdbNAMEregistry& names, int32_t bucket,
                       std::set<const SpTdbTXTelmt*>& seen, std::vector<SpTdbENTITY*>& order)
{
    SpTnativeREADcontext* context = SpTnativeREADcontext::of(in);
    SpTwstr base;
    if (!readWideText(in, base, kMaxRegistryTextUnits)) return false;
    // References name the bucket the file lists the entry under, even where that is not the
    // hash of the text (names of 8-bit files); joining files it again under its hash.
    SpTdbTXTelmt* entry = names.findOrAddEntryIn(bucket, base);
    if (!entry) return false;
    const int32_t position = names.positionOf(entry);
    if (!seen.insert(entry).second || position > INT16_MAX || entry->bare || entry->numbered.count > 0) return false;
    in.positionMap(bucket)->append(static_cast<int16_t>(position));

    auto adopt = [&](SpTdbENTITY* entity, int32_t number) {
        if (!entity) return;
        if (context) context->keep(entity);
        entity->name = new SpTdbNAMEref{&names, number, entry};
        order.push_back(entity);
    };
    if (!in.readValue(entry->seeded)) return false;
    entry->bare = in.readEntity();
    adopt(entry->bare, kBareNameNumber);
    SpTarrayHEADER header;
    if (in.overrun() || !readArrayHeader(in, header, 4) || header.count > kMaxNameNumber + 1) return false;
    applyArrayHeader(entry->numbered, header);
    for (int32_t i = 0; i < header.count; ++i) {
        entry->numbered.items[i] = in.readEntity();
        if (entry->numbered.items[i]) ++entry->numberedHolders;
        adopt(entry->numbered.items[i], i);
    }
    return !in.overrun();
}

bool readNameTable(SpTdbREADstream& in, SpTdbNAMEregistry& names)
{
    std::set<const SpTdbTXTelmt*> seen;
    std::vector<SpTdbENTITY*> order;
    for (int32_t b = 0; b < kRegistryBuckets; ++b) {
        int32_t n = 0;
        // Ring positions are stored as int16.
        if (!readCount(in, n, kRegistryEntryBytes) || n > INT16_MAX) return false;
        in.positionMap(b)->growStep = std::max(n, 1);
        for (int32_t k = 0; k < n; ++k)
            if (!readRegistryEntry(in, names, b, seen, order)) return false;
    }
    // The records follow in the order the file listed the entities (the writer's walk).
    for (SpTdbENTITY* entity : order)
        if (!entity->readNative(in) || in.overrun()) return false;
    if (!finishTopologyRead(order)) return false;
    if (!checkReadAssemblies(order)) return false;
    return in.readValue(names.reservedWord);
}

bool readEntityArray(SpTdbREADstream& in, SpTbasicARRAY<SpTdbTOPent*>& entities)
{
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, 4) || header.count < 1 || header.count > kMaxEntitySlot) return false;
    applyArrayHeader(entities, header);
    for (int32_t i = 0; i < header.count; ++i) {
        SpTdbTOPent* entity = nullptr;
        if (!readTopEntityRef(in, entity, 0)) return false;
        // Slot 0 is never used; the model would never release what it held.
        if (i == 0 && entity) return false;
        if (!entity) continue;
        SpTrCOUNT::addRef(entity);
        entities.items[i] = entity;
        entity->arrayIndex = i;
    }
    return true;
}

} // namespace

namespace {

// A curve or dimension whose record names a group that does not hold it would keep the group's
// address after the group dies: only the group's own members keep their link.
void unlinkStrayGroupLinks(const std::vector<SpTdbENTITY*>& made)
{
    for (SpTdbENTITY* entity : made) {
        if (!isTopTypeCode(entity->type)) continue;
        auto* top = static_cast<SpTdbTOPent*>(entity);
        SpTdimGROUP* group = top->dimensionGroup();
        if (group && group->members.indexOf(top) < 0) top->setDimensionGroup(nullptr);
    }
}

} // namespace

bool SpTdbMODEL::readBody(SpTdbREADstream& in, int32_t version, const int32_t* typeCodeMap)
{
    in.setContext(this, version, typeCodeMap);
    int32_t layerCount = 0, dimGroupCount = 0, viewCount = 0, customCount = 0;
    if (!readCount(in, layerCount, kLayerRecordBytes)) return false;
    if (version >= 110 && !readCount(in, dimGroupCount, kDimGroupRecordBytes)) return false;
    if (!readCount(in, viewCount, kViewRecordBytes)) return false;
    if (version >= 140 && !readCount(in, customCount, kViewRecordBytes)) return false;
    // The counts are checked against the bytes left: together they must fit as well.
    const int64_t records = int64_t(layerCount) * kLayerRecordBytes + int64_t(dimGroupCount) * kDimGroupRecordBytes +
                            (int64_t(viewCount) + customCount) * kViewRecordBytes;
    if (!in.hasRoomFor(records, 1)) return false;
    for (int32_t i = 0; i < layerCount; ++i) m_layers->append(new SpTlayer(nullptr, 5));
    for (int32_t i = 0; i < dimGroupCount; ++i) addDimGroup(5);
    for (int32_t i = 0; i < viewCount; ++i) m_views->append(new SpTview(nullptr, nullptr, 5));
    for (int32_t i = 0; i < customCount; ++i) m_customViews->append(new SpTview(nullptr, nullptr, 5));

    if (!readWideText(in, text, kMaxFileNameUnits)) return false;
    units.readNative(in);
    if (in.overrun() || !readNameTable(in, names)) return false;
    if (!readRefList(*m_groups, in, kTypeGroup) || !readRefList(*m_drawings, in, kTypeDrawing)) return false;
    if (version >= 110 && !readRefList(*m_lcs, in, kTypeLcs)) return false;
    for (SpTpLiter<SpTlayer> it(*m_layers); it.advance();)
        if (!readLayerRecord(in, *it.item(), layerNames)) return false;
    SpTnativeREADcontext* context = SpTnativeREADcontext::of(in);
    if (context && !noteOneSidedLayerLinks(*m_layers, context->made())) return false;
    if (m_dimGroups)
        for (SpTpLiter<SpTdimGROUP> it(*m_dimGroups); it.advance();)
            if (!it.item()->readNative(in)) return false;
    if (context) unlinkStrayGroupLinks(context->made());
    for (SpTpLiter<SpTview> it(*m_views); it.advance();)
        if (!readViewRecord(in, *it.item(), viewNames)) return false;
    for (SpTpLiter<SpTview> it(*m_customViews); it.advance();)
        if (!readViewRecord(in, *it.item(), viewNames)) return false;
    if (!readEntityArray(in, entities)) return false;

    if (version >= 110) {
        uint8_t flag = 0;
        SpTdbTOPent* active = nullptr;
        if (!in.readValue(flag) || flag > 1) return false;
        if (flag == 1 && !readTopEntityRef(in, active, kTypeLcs)) return false;
        if (context && active) {
            context->hasActiveLcs = true;
            context->activeLcs = active;
        }
    }
    return !in.overrun();
}

// ---- joining -------------------------------------------------------------------------------

namespace {

struct EntryShape {
    SpTwstr base;
    int32_t seeded;
    SpTarrayHEADER numbered;
};

bool hasHolders(const SpTdbTXTelmt* entry)
{
    return entry && (entry->bare || entry->numbered.count > 0);
}

// An entry without holders whose holder array was grown: its names were all let go.
bool wasLetGo(const SpTdbTXTelmt* entry)
{
    return entry->numbered.allocated > 0;
}

// An entry (seeded, as it stands in a new model) whose holder array was never grown.
bool neverUsed(const SpTdbTXTelmt* entry)
{
    return entry && !hasHolders(entry) && entry->numbered.allocated == 0;
}

// Entries that gain their first holders from the other registry take its array shape, and so do
// never-used entries where the other's entry was used and let go, so that a model read into an
// empty one writes back the same bytes.
void keepEntryShapes(const std::vector<EntryShape>& shapes, SpTdbNAMEregistry& names)
{
    for (const EntryShape& shape : shapes) {
        SpTdbTXTelmt* entry = names.findEntry(shape.base);
        // A shape far beyond the holders (an older file's sparse numbers) is not worth its memory.
        if (!entry || entry->numbered.count > shape.numbered.allocated ||
            shape.numbered.allocated > kDenseNumberFloor + 4 * (int64_t(entry->numberedHolders) + 1))
            continue;
        SpTarrayHEADER header = shape.numbered;
        header.count = entry->numbered.count;
        SpTbasicARRAY<SpTdbENTITY*> held(std::move(entry->numbered));
        applyArrayHeader(entry->numbered, header);
        std::copy(held.items, held.items + held.count, entry->numbered.items);
        entry->seeded = shape.seeded;
    }
}

void moveNamesKeepingShapes(SpTdbNAMEregistry& from, SpTdbNAMEregistry& to)
{
    std::vector<EntryShape> fresh;
    for (int32_t b = 0; b < kRegistryBuckets; ++b) {
        for (int32_t k = 0, n = from.bucketSize(b); k < n; ++k) {
            const SpTdbTXTelmt* entry = from.entryAt(b, k);
            const SpTdbTXTelmt* target = to.findEntry(entry->base);
            if (hasHolders(entry) ? !hasHolders(target) : wasLetGo(entry) && neverUsed(target))
                fresh.push_back({entry->base, entry->seeded, arrayHeaderOf(entry->numbered)});
        }
    }
    from.moveNames(to);
    keepEntryShapes(fresh, to);
}

// Layers and views of the other model take names free in this model's table.
template <class T>
void renameInto(SpTrefLIST<T>& list, SpTnameHASH& table)
{
    for (SpTpLiter<T> it(list); it.advance();) {
        T* item = it.item();
        SpTwstr name(nameOfEntry(item->nameEntry));
        if (item->nameEntry) {
            SpTnameHASH::setEntryName(*item->nameEntry, nullptr);
            item->nameEntry->item = nullptr;
        }
        item->nameEntry = reserveUniqueName(table, name.text());
        item->nameEntry->item = item;
    }
}

template <class T>
void joinNamedList(SpTrefLIST<T>& target, SpTrefLIST<T>& source, SpTnameHASH& targetTable, SpTnameHASH& sourceTable,
                   bool moveTable)
{
    if (moveTable)
        targetTable.moveFrom(sourceTable);
    else
        renameInto(source, targetTable);
    target.appendAll(source);
}

bool isArrayEmpty(const SpTbasicARRAY<SpTdbTOPent*>& entities)
{
    for (int32_t i = 1; i < entities.count; ++i)
        if (entities.items[i]) return false;
    return true;
}

} // namespace

void SpTdbMODEL::adoptContents(SpTdbMODEL& other)
{
    const bool empty = isArrayEmpty(entities);
    if (empty || units.isUnspecified())
        units = other.units;
    else if (!other.units.isUnspecified() && !units.sameUnits(other.units))
        other.convertUnits(units); // the joined geometry lands in this model's units
    if (empty) {
        text = other.text;
        names.reservedWord = other.names.reservedWord;
    }
    moveNamesKeepingShapes(other.names, names);

    m_groups->appendAll(*other.m_groups);
    m_drawings->appendAll(*other.m_drawings);
    m_lcs->appendAll(*other.m_lcs);
    joinNamedList(*m_layers, *other.m_layers, layerNames, other.layerNames, !hasLayers() && layerNames.used <= 512);
    const bool viewsEmpty = m_views->isEmpty() && m_customViews->isEmpty() && viewNames.used <= 512;
    if (viewsEmpty) viewNames.moveFrom(other.viewNames);
    else {
        renameInto(*other.m_views, viewNames);
        renameInto(*other.m_customViews, viewNames);
    }
    m_views->appendAll(*other.m_views);
    m_customViews->appendAll(*other.m_customViews);
    if (other.m_dimGroups) {
        if (!m_dimGroups) m_dimGroups = std::make_unique<SpTrefLIST<SpTdimGROUP>>();
        m_dimGroups->appendAll(*other.m_dimGroups);
        other.m_dimGroups.reset();
    }

    const int32_t firstNew = empty ? 1 : entities.count;
    if (empty) {
        entities.takeStorage(other.entities);
        other.entities = SpTbasicARRAY<SpTdbTOPent*>(512);
    } else {
        for (int32_t i = 1; i < other.entities.count; ++i) {
            SpTdbTOPent* entity = std::exchange(other.entities.items[i], nullptr);
            if (!entity) continue;
            addEntity(entity);
            SpTrCOUNT::release(entity);
        }
    }
    for (int32_t i = firstNew; i < entities.count; ++i)
        if (SpTdbTOPent* entity = entities.items[i]) entity->reassignOwnerModel(this);
    for (auto* list : {m_groups.get(), m_drawings.get(), m_lcs.get()})
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
            if (it.item()->ownerModel == &other) it.item()->reassignOwnerModel(this);
}
