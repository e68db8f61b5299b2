// The base classes of every model entity: SpTdbENTITY (type code, named attributes, name) and
// SpTdbTOPent (the top-level entities a model registers: layers, blanking, drawing membership,
// array slot, owner model, and the per-type virtual operations), with the walk filters.
#pragma once
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/EntityNames.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class SpTboxREC;
class SpTcolor;
class SpTdbMODEL;
class SpTdbREADstream;
class SpTdbTOPent;
class SpTdbWRITEstream;
class SpTdimGROUP;
class SpTdrawPATH;
class SpTlayer;
class SpTviewMATRIX;
template <class T> class SpTbasicARRAY;

class SpTdbENTITY;
using SpTpathVISITOR = std::function<void(SpTdbENTITY* child, const SpTdrawPATH* prefix)>;
using SpTpathSTATEmap = std::map<SpTdbENTITY*, std::vector<SpTdrawPATH*>>;

// Source-file format codes of setSourceId / getSourceId.
enum SpTsourceFORMAT : int32_t {
    kSourceIges = 0,
    kSourceStep = 1,
    kSourceVda = 2,
    kSourceAcis = 3,
    kSourceXt = 4,
    kSourceNc = 5,
    kSourceNone = 9,
};

// The attribute-list records of the native file, filled by the native-file code. Without
// them an entity writes an empty list and refuses a non-empty one when reading.
struct SpTnativeATTRIBUTEio {
    bool (*write)(const SpTattriLIST&, SpTdbWRITEstream&) = nullptr;
    bool (*read)(SpTattriLIST&, SpTdbREADstream&) = nullptr;
};
extern SpTnativeATTRIBUTEio nativeAttributeIo;

class SpTdbENTITY : public SpTrCOUNT {
public:
    explicit SpTdbENTITY(int32_t typeCode);
    ~SpTdbENTITY() override;
    SpTdbENTITY(const SpTdbENTITY&) = delete;
    SpTdbENTITY& operator=(const SpTdbENTITY&) = delete;

    // The entity part of the native record: type code, attribute list.
    virtual bool writeNative(SpTdbWRITEstream& out);
    virtual bool readNative(SpTdbREADstream& in);
    virtual bool isInModelDisplayList() const { return false; }

    // ---- colour --------------------------------------------------------------------------
    // The colour under "color", else the default colour (predefined 0).
    SpTcolor* getColor() const;
    void setColor(SpTcolor* color);
    bool removeColor();

    // ---- per-occurrence state ------------------------------------------------------------
    void setPathColor(const SpTdrawPATH* path, SpTcolor* color);
    SpTcolor* getPathColor(const SpTdrawPATH* path) const;
    // As the colour commands colour: a drawing its members, a nested instance each of its
    // occurrences in the current model, anything else its own colour.
    void applyColor(SpTcolor* color);
    // By type: 1-15 the top-entity test; faces, edges and vertices their own; others false.
    bool isBlankedOnPath(const SpTdrawPATH* path) const;
    bool isBlankedAlongPath(const SpTdrawPATH* path) const;
    // Removes the paths under the key that start with the prefix (all for null) here and below;
    // with wholeEntity also the whole-entity state of the key.
    void removePathState(const SpTdrawPATH* prefix, const char* key, bool wholeEntity);
    // The whole-entity state of the key: "clrPth" the colour, "pckPth" the whole-entity pick mark,
    // "blnkPth" the blanked flag (entity types 1 to 15 and faces).
    void clearEntityState(const char* key);
    // Every occurrence's state of the key on this entity alone (nothing below it), with
    // wholeEntity the whole-entity state first.
    void dropPathState(const char* key, bool wholeEntity);
    // Gathers, for this entity and everything below it, the paths stored under the key (the
    // paths stay in their lists).
    void collectPathStates(const SpTdrawPATH* prefix, const char* key, SpTpathSTATEmap& out);

    // ---- pick highlight (PickHighlight.cpp) ----------------------------------------------
    // Highlights the occurrence with pick-set number n: on a path (any path object, even an
    // empty one) the "pckPth" list takes a reference to the path and stores n in it; a null path
    // marks the whole entity ("whchpck"). A polygon's vertices and facets (subId 1 or 2, index
    // subNumber) go to its sub-item picks.
    void pick(SpTdrawPATH* path, int32_t n, int32_t subId, int32_t subNumber);
    // Takes off the most recent highlight: the whole-entity mark, else the newest path.
    void unpick(int32_t subId, int32_t subNumber);
    // Takes off the highlight of one occurrence; a null path the whole-entity mark.
    void deselectOnPath(const SpTdrawPATH* path, int32_t subId, int32_t subNumber);
    // The newest "pckPth" path; null when the whole entity is marked or nothing is.
    SpTdrawPATH* lastPickedPath(int32_t subId, int32_t subNumber) const;

    // ---- names ---------------------------------------------------------------------------
    // Releases the current name; registers the wanted one, else (none given or taken) an
    // automatic name from the type name.
    void setName(SpTdbNAMEregistry* registry, const char16_t* wanted);
    // Shared buffer of 512 characters; "********" without a name.
    const char16_t* getName() const;
    void copyName(char16_t* out, int32_t size) const;
    const char* getNameNarrow() const;
    const char16_t* getNameWithMarker() const;
    SpTnameRECORD getNameRecord() const;
    SpTdbNAMEregistry* getNameRegistry() const { return name ? name->registry : nullptr; }
    bool hasDefaultName() const { return name && name->entry && name->entry->isSeeded(); }
    // Drops the name without touching its registry (the registry is going away).
    void forgetName();

    // ---- source ids ----------------------------------------------------------------------
    void setSourceId(int32_t format, int32_t id, int32_t nodeId);
    // Returns the format code (9 when none) and sets the id and the node id (-1 when none).
    int32_t getSourceId(int32_t& id, int32_t& nodeId) const;
    SpTdbENTITY* findBySourceId(int32_t id);

    const int32_t type;
    SpTattriLIST attributes;
    SpTdbNAMEref* name = nullptr;

protected:
    // Per-class answers the base tests dispatch to (faces, edges, vertices, bodies, instances).
    virtual bool blankedOnPathOwn(const SpTdrawPATH*) const { return false; }
    virtual bool blankedOwn() const { return false; }
    virtual SpTdbENTITY* owningBody() const { return nullptr; }
    virtual SpTdbENTITY* findBySourceIdBelow(int32_t) { return nullptr; }
    // The entities below this one that carry their own occurrence states, each with the prefix
    // of its occurrences: faces of a body (same prefix), members of a composite curve (same
    // prefix), members of an instance's definition (the prefix extended by the instance).
    virtual void visitPathChildren(const SpTdrawPATH* /*prefix*/, const SpTpathVISITOR& /*visit*/) {}
    // Drops the "pckPth" paths the prefix begins, each taking its highlight off the count.
    void removePickPaths(const SpTdrawPATH* prefix);

    friend class SpTdbTOPent;
};

// The key's state on every occurrence of the entity in the current model: through the paths
// from each top-level instance to it (to its body, for a face), or all of it for a top-level
// entity or one that no instance reaches.
void clearOccurrenceState(SpTdbENTITY* entity, const char* key, bool wholeEntity);
// The colour on one occurrence of an instance (path: the instances above it) and on everything
// below it, a body's faces included; with alsoWhole each entity's own colour too. A null colour
// changes nothing; the path comes back as it went in.
void colorOccurrenceTree(SpTdbTOPent* instance, SpTdrawPATH& path, SpTcolor* color, bool alsoWhole);

class SpTdbTOPent : public SpTdbENTITY {
public:
    // With a model the entity is registered at once (SpTdbMODEL::addEntity).
    SpTdbTOPent(int32_t typeCode, SpTdbMODEL* owner);
    ~SpTdbTOPent() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override;

    // The copy is registered and named in the target; null for classes that are not cloned.
    virtual SpTdbTOPent* cloneInto(SpTdbMODEL* target) = 0;
    virtual bool isDrawingMember() const { return drawingMember != 0; }
    virtual bool isAnnotation() const { return false; }
    // callerFrees tells whether the returned box is new (the caller deletes it) or cached.
    virtual SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) = 0;
    virtual void transform(const SpTviewMATRIX& matrix) = 0;
    // Conversions and drawing go to the services registered for the type code.
    virtual void toIges(SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path);
    virtual void writeVrml(SpTvrmlLN* writer, const SpTviewMATRIX* extra, SpTdrawPATH* path, SpTcolor* inherited);
    virtual void buildDisplayList(double modelSize, double surfaceSize, bool keep);
    virtual void restoreDisplayList();
    virtual void draw(SpTdrawPATH* path, SpTcolor* defaultColor);
    virtual void drawForSelection(SpTdrawPATH* path, SpTpickCANDIDATES* picked);
    virtual int32_t countItems() { return 1; }
    // Scales once per "xformed" mark.
    virtual void scaleUniformOnce(double factor);
    virtual void clearTransformedMark();
    // Only an entity that has an owner takes the new one.
    virtual void reassignOwnerModel(SpTdbMODEL* model);

    // ---- what containers, assemblies, bodies and annotation answer -----------------------
    // Groups and drawings let go of a member (no reference change for groups); true when held.
    virtual bool dropMember(SpTdbTOPent*) { return false; }
    // An instance: its definition's member list and nesting depth.
    virtual SpTrefLIST<SpTdbTOPent>* definitionMembers() const { return nullptr; }
    virtual int32_t nestingDepth() const { return 0; }
    // An instance: its placement, or null when it has none.
    virtual const SpTviewMATRIX* instanceTransform() const { return nullptr; }
    // An instance widens both boxes (all members; bodies and surfaces only).
    virtual void getBoundingBoxes(SpTboxREC& all, SpTboxREC& surfaces);
    // An instance searches its definition depth first, pushing and popping what it enters.
    virtual SpTdbTOPent* findFirstOfTypeBelow(int32_t, SpTdrawPATH&) { return nullptr; }
    // A drawing: its first member of the type code.
    virtual SpTdbTOPent* findMemberOfType(int32_t) const { return nullptr; }
    virtual void collectInstancesOf(const SpTdbENTITY*, SpTbasicARRAY<SpTdbTOPent*>&) {}
    // A body: kind (1 closed solid), shell count, faces of the first shell and in all shells.
    virtual bool getBodyCounts(int32_t& kind, int32_t& shells, int32_t& firstShellFaces, int32_t& faces) const;
    virtual void analyzeSurfaces(bool /*recognise*/, bool /*recomputeKind*/) {}
    // A dimension: rebuild its text (-1: without rescaling) and its reference coordinate system.
    virtual void updateDimensionText(double) {}
    virtual SpTdbTOPent* referenceLcs() const { return nullptr; }
    // A local coordinate system: its frame (origin, x, y, z axes).
    virtual const double* lcsFrame() const { return nullptr; }
    // Curves and dimensions in a dimension group.
    virtual SpTdimGROUP* dimensionGroup() const { return nullptr; }
    virtual void setDimensionGroup(SpTdimGROUP*) {}

    // ---- plain operations ----------------------------------------------------------------
    void translate(const double* vector);
    void rotateAboutAxis(const double* point, const double* axis, double angle);
    void scaleAboutPoint(const double* point, double factor);
    bool isRegisteredInModel() const;
    void addLayer(SpTlayer* layer);
    bool isBlankedOnPathTop(const SpTdrawPATH* path) const;
    // The colour to draw with on the path, or null to keep the current one (the display decides).
    SpTcolor* displayColor(SpTdrawPATH* path, SpTcolor* current, bool& picked);

    SpTgenLIST<SpTlayer*> layers;
    uint8_t blanked = 0;
    uint8_t drawingMember = 0;
    int32_t arrayIndex = -1;
    SpTdbMODEL* ownerModel = nullptr;
};

// Without a path the "whchpck" number, with one the number stored with the equal "pckPth"
// path; -1 when the occurrence is not picked.
int32_t pickIndexOnPath(const SpTdbENTITY* entity, const SpTdrawPATH* path);
// A polygon's vertex or facet (sub-entity kind 1 or 2; -1 for other kinds but the whole one):
// its own pick number; anything else pickIndexOnPath.
int32_t subPickIndex(const SpTdbENTITY* entity, const SpTdrawPATH* path, int32_t subId, int32_t subNumber);
// Highlights the whole-model display list cannot show (picks on a path, whole-entity picks of
// entities drawn through that list); while above 0 the model is drawn entity by entity.
extern int32_t highlightedEntityCount;
// The assembly tree keeps its icons in step through this; null while no tree is open.
struct SpTpickTREEhooks {
    void (*refreshNodeIcon)(const SpTdrawPATH* path, SpTdbENTITY* entity) = nullptr;
};
extern SpTpickTREEhooks pickTreeHooks;
// The running operation lets go of a whole-occurrence pick of the entity on the path when the
// entity's pick state there is removed; the operation manager fills it.
struct SpTpickDROPhooks {
    void (*dropOperationPick)(const SpTdrawPATH* path, SpTdbENTITY* entity) = nullptr;
};
extern SpTpickDROPhooks pickDropHooks;

// A body of kind 1 or whose first shell holds more than one face.
bool isSolidBody(const SpTdbTOPent* entity);
// Type codes 2, 11, 12 and 15.
bool isSurfaceLike(const SpTdbTOPent* entity);

// Filters of the model walk.
using SpTdbFILTER = bool (*)(SpTdbTOPent*);
bool filterDrawingMembers(SpTdbTOPent* entity);
bool filterNotSolidNotInstance(SpTdbTOPent* entity);
bool filterSurfaceLike(SpTdbTOPent* entity);
bool filterNotSurfaceLike(SpTdbTOPent* entity);
