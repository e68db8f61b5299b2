// Layers (named sets of entities, as the exchange formats know them) and views (named viewing
// transformations with optional members), both owned by the model and named in its tables.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTnameHASH.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTattri.h"

#include <cstdint>
#include <vector>

class SpTboxREC;
class SpTdbENTITY;
class SpTdbTOPent;
class SpTdrawPATH;

class SpTlayer : public SpTrCOUNT {
public:
    // The entry's item becomes this layer.
    SpTlayer(SpTnameHASH::Entry* nameEntry, int32_t growStep);
    // Every member forgets the layer; the name entry becomes free.
    ~SpTlayer() override;

    // Nothing when already a member; otherwise appended and recorded in the entity.
    void addEntity(SpTdbENTITY* entity);
    // Empties the member's slots and takes the layer off the entity's layer list; true when it
    // was a member.
    bool removeEntity(SpTdbENTITY* entity);
    // Empties the member's slots only; an entity still listing the layer stays known to it.
    bool emptyMemberSlot(SpTdbENTITY* entity);
    bool hasMember(const SpTdbENTITY* entity) const { return members.indexOf(const_cast<SpTdbENTITY*>(entity)) >= 0; }
    // The next occupied slot after the position that is not a face; null at the end.
    SpTdbENTITY* nextNonFaceMember(int32_t& position) const;

    const char16_t* getName() const;
    const char* getNameNarrow() const;
    const char16_t* getNameWithMarker() const;

    // Links only one side records (native files carry them): an entity whose layer list names
    // this layer without being a member, and a member whose list does not name it. The layer
    // keeps track of both, so that neither side outlives the other's pointer.
    void noteLister(SpTdbENTITY* entity);
    void noteUnlistedMember();
    bool isListedBy(const SpTdbENTITY* entity) const;

    SpTattriLIST attributes;
    SpTbasicARRAY<SpTdbENTITY*> members;
    SpTnameHASH::Entry* nameEntry = nullptr;

private:
    friend void detachDyingEntity(const SpTgenLIST<SpTlayer*>& ownLayers, SpTdbENTITY* entity);
    bool clearSlots(const SpTdbENTITY* entity);
    void dropLister(const SpTdbENTITY* entity);

    std::vector<SpTdbENTITY*> m_listers;
    bool m_holdsUnlisted = false;
};

// How faces keep their own layer list; the face class fills these in.
struct SpTfaceLAYERhooks {
    SpTgenLIST<SpTlayer*>* (*layersOf)(SpTdbENTITY* face) = nullptr;
};
extern SpTfaceLAYERhooks faceLayerHooks;

// The layer list of an entity: a face's own list, a top entity's list, or null.
SpTgenLIST<SpTlayer*>* layerListOf(SpTdbENTITY* entity);
void addEntityToLayers(const SpTgenLIST<SpTlayer*>& layers, SpTdbENTITY* entity);
// removeEntity on every layer of the list (the list may be the entity's own).
void removeEntityFromLayers(const SpTgenLIST<SpTlayer*>& layers, SpTdbENTITY* entity);
// For a dying entity (top entity or face): removeEntityFromLayers on its own list, and its
// slots emptied in layers that hold it without being listed.
void detachDyingEntity(const SpTgenLIST<SpTlayer*>& ownLayers, SpTdbENTITY* entity);
// 0-based position in the model's layer list, -1 when absent.
int32_t layerPosition(const SpTrefLIST<SpTlayer>& modelLayers, const SpTlayer* layer);

class SpTview : public SpTrCOUNT {
public:
    // Identity when no matrix is given.
    SpTview(SpTnameHASH::Entry* nameEntry, const SpTviewMATRIX* matrix, int32_t growStep);
    ~SpTview() override;

    void addMember(SpTdbTOPent* entity);
    bool removeMember(SpTdbTOPent* entity);
    // Widens the box with every member's box, last slot first; visible only skips members
    // blanked on the path and computes visible boxes.
    void widenBox(SpTboxREC& box, bool visibleOnly, SpTdrawPATH* path) const;
    void getVisibleBox(SpTboxREC& box) const;
    // Frees the old entry's name and takes the new entry.
    void rename(SpTnameHASH::Entry* newEntry);
    // Once per "xformed" mark: multiplies the translation row by the factor.
    void scaleTranslation(double factor);

    const char16_t* getName() const;
    const char16_t* getNameWithMarker() const;

    SpTattriLIST attributes;
    SpTbasicARRAY<SpTdbTOPent*> members;
    SpTviewMATRIX matrix;
    double scale = 1.0;
    SpTnameHASH::Entry* nameEntry = nullptr;
    double halfHeight = -1.0;
    double depth = -1.0;
};

// The unique-name reservation of a name table: an empty or taken name is replaced by the
// table's counter ("%d") until it is free; returns the entry that took the name.
SpTnameHASH::Entry* reserveUniqueName(SpTnameHASH& table, const char16_t* name);
