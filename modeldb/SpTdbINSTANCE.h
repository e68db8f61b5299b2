// Assemblies: the definition (SpTdbINSTgroup, an ordered list of member top entities) and the
// instance (SpTdbINSTANCE, a definition placed by a transform), with the walks over the tree, the
// copying, flattening and clean-up of whole assemblies and the bookkeeping of the structure check.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "modeldb/SpTdbENTITY.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SpTdrawPATHlst;
class SpTtolerances;
class SpTdbINSTANCE;

using SpTentityARRAY = SpTbasicARRAY<SpTdbENTITY*>;
using SpTentitySET = std::unordered_set<SpTdbENTITY*>;

// Entity -> owners (null: the model; an instance: a root; a definition: a holder), kept in the
// order keys were first entered so that whatever walks it does the same on every run.
class SpTownerMAP {
public:
    // The owner vector of the key, created empty when absent.
    std::vector<SpTdbENTITY*>& entry(SpTdbENTITY* key);
    const std::vector<SpTdbENTITY*>* find(const SpTdbENTITY* key) const;
    void erase(const SpTdbENTITY* key);
    // Appends the owner unless the key's vector holds it already.
    void addOnce(SpTdbENTITY* key, SpTdbENTITY* owner);
    bool empty() const { return m_live == 0; }
    // The live key entered first, null when none.
    SpTdbENTITY* front();
    size_t size() const { return m_live; }
    void clear();
    // The live keys in order of first entry.
    std::vector<SpTdbENTITY*> keys() const;

private:
    std::unordered_map<const SpTdbENTITY*, size_t> m_index;
    std::vector<std::pair<SpTdbENTITY*, std::vector<SpTdbENTITY*>>> m_slots;
    std::vector<bool> m_erased;
    size_t m_live = 0;
    size_t m_first = 0;
};

class SpTdbINSTgroup : public SpTdbENTITY {
public:
    SpTdbINSTgroup();
    // Named in the registry (automatic "IGroup" name for null).
    SpTdbINSTgroup(SpTdbNAMEregistry* registry, const char16_t* name);
    ~SpTdbINSTgroup() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    virtual void emptyHook() {}

    // A member instance loses its top-level flag. Refused (false, nothing changes) for null and for
    // an instance whose definition is this one or holds it below: the tree must stay acyclic.
    bool addMember(SpTdbTOPent* entity);
    bool addMemberFirst(SpTdbTOPent* entity);
    bool removeMember(SpTdbTOPent* entity);
    bool removeLastMember(SpTdbTOPent* entity);
    bool containsMember(const SpTdbTOPent* entity) const;
    int32_t memberCount() const { return members.count(); }

    bool isLeafPart() const;
    bool hasPartMember() const;
    bool containsBody() const;
    SpTdbTOPent* firstBody() const { return firstOfType(kTypeBody); }
    SpTdbTOPent* firstCompositeCurve() const { return firstOfType(kTypeCompCrv); }
    SpTdbTOPent* firstCurve() const { return firstOfType(kTypeCurve); }
    SpTdbTOPent* firstSurface() const { return firstOfType(kTypeSurface); }
    void appendPartMembers(SpTgenLIST<SpTdbTOPent*>& list) const;
    // A new 3-D box the caller frees (empty when no member has one); with usePath, members blanked
    // on the path are left out.
    SpTboxREC* membersBoundingBox(bool& callerFrees, bool usePath, SpTdrawPATH* path);
    // Each definition once per walk (visited marks); parts appended in member order.
    void collectLeafMembers(SpTbasicARRAY<SpTdbTOPent*>& out);
    // Clears the marks of this definition and every one below, each once.
    void clearVisitedMarks();
    // True when this definition is the given one or holds, at any depth, an instance of it.
    bool reaches(const SpTdbINSTgroup* definition) const;
    // Prepares the bodies of this definition and every one below, each definition once; bodies
    // that come out unusable leave their definitions. The number of faces they take with them.
    int32_t prepareBodies(bool keepTopology, int32_t readerMode, SpTtolerances& tol);
    // Gives every definition of the tree either only parts or only instances; true when this one
    // itself changed.
    bool normalizeMixedDefinitions(SpTdbMODEL* model);

    // The copy of the definition for a whole-assembly copy (the existing one when marked).
    static SpTdbINSTgroup* copyDeep(SpTdbINSTgroup* source, SpTdbMODEL* model, SpTentityARRAY& marked,
                                    SpTdrawPATH& sourcePath, SpTdrawPATH& destinationPath);

    SpTrefLIST<SpTdbTOPent> members;
    uint8_t visited = 0;
    // Instances whose definition this is. A definition no instance places lies below no other,
    // so a member added to it cannot close a cycle: definitions built from the bottom up take
    // their members without a walk.
    int32_t placements = 0;

private:
    SpTdbTOPent* firstOfType(int32_t code) const;
    bool acceptsMember(const SpTdbTOPent* entity) const;
    bool wrapPartsInInstance(SpTdbMODEL* model);
};

class SpTdbINSTANCE : public SpTdbTOPent {
public:
    // The factory's instance: not registered, no definition.
    SpTdbINSTANCE();
    // Registered, named (automatic "Assembly" name for null), top-level.
    SpTdbINSTANCE(SpTdbINSTgroup* definition, SpTdbMODEL* model, const char16_t* name);
    SpTdbINSTANCE(SpTdbMODEL* model, const char16_t* name);
    ~SpTdbINSTANCE() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override { return true; }
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    SpTboxREC* getBoundingBox(bool& callerFrees, bool usePath, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;
    void buildDisplayList(double modelSize, double surfaceSize, bool keep) override;
    void restoreDisplayList() override;
    int32_t countItems() override;
    void scaleUniformOnce(double factor) override;
    void clearTransformedMark() override;
    void reassignOwnerModel(SpTdbMODEL* model) override;
    SpTrefLIST<SpTdbTOPent>* definitionMembers() const override;
    int32_t nestingDepth() const override { return getNestingDepth(0); }
    const SpTviewMATRIX* instanceTransform() const override { return placement; }
    void getBoundingBoxes(SpTboxREC& all, SpTboxREC& solids) override;
    SpTdbTOPent* findFirstOfTypeBelow(int32_t code, SpTdrawPATH& path) override { return findFirstOfType(code, path); }
    void collectInstancesOf(const SpTdbENTITY* definition, SpTbasicARRAY<SpTdbTOPent*>& out) override;
    void analyzeSurfaces(bool recognise, bool recomputeKind) override;

    // The change is made in the definition's frame: the matrix comes before the old transform.
    void preTransform(const SpTviewMATRIX& matrix);
    // Refused (false, nothing changes) when the definition holds this instance at any depth.
    bool setDefinition(SpTdbINSTgroup* newDefinition);
    // Takes ownership; null means the identity.
    void setTransform(SpTviewMATRIX* matrix);
    bool hasIdentityTransform() const;
    // The transform followed by the matrix, as a new matrix; null when neither exists.
    SpTviewMATRIX* newCombinedTransform(const SpTviewMATRIX* matrix) const;
    // 1 for an instance of plain parts; descends at most 51 levels.
    int32_t getNestingDepth(int32_t depth) const;

    void collectPathsTo(const SpTdbENTITY* target, SpTdrawPATH& path, SpTdrawPATHlst& out);
    // Over the top-level instances of the model, in entity-array order.
    static void collectOccurrencePaths(SpTdbMODEL& model, const SpTdbENTITY* target, SpTdrawPATHlst& out);
    void collectPathsToDefinition(const SpTdbINSTgroup* wanted, SpTdrawPATH& path, SpTdrawPATHlst& out);
    bool usesDefinition(const SpTdbINSTgroup* wanted) const;
    // A face is looked up among the faces of the bodies below.
    bool containsEntity(const SpTdbENTITY* entity) const;
    bool containsFace(const SpTdbENTITY* face) const;
    bool prepareBodies(bool keepTopology, int32_t readerMode, SpTtolerances& tol);
    // The entity of the type (27: any) with the instances that lead to it pushed on the path.
    SpTdbTOPent* findFirstOfType(int32_t code, SpTdrawPATH& path);
    void collectDistinctParts(SpTbasicARRAY<SpTdbTOPent*>& out);
    void clearVisitedMarks();
    // Completes the selection with wholly selected definitions and instances, then appends one
    // path per selected occurrence, each ending with the selected entity.
    void collectSelectedPaths(SpTentitySET& selection, SpTdrawPATHlst& out);

    // ---- whole-assembly operations -------------------------------------------------------
    static SpTdbINSTANCE* copyAssembly(SpTdbINSTANCE* source, const SpTviewMATRIX* occurrence, SpTdbMODEL* model,
                                       const SpTdrawPATH* sourcePath);
    static SpTdbINSTANCE* copyDeep(SpTdbINSTANCE* source, SpTdbMODEL* model, SpTentityARRAY& marked,
                                   SpTdrawPATH& sourcePath, SpTdrawPATH& destinationPath);
    // layeredFiles: the translator writes layered files (copies keep their own colours).
    static void extractCopies(SpTdbINSTANCE* instance, SpTrefLIST<SpTdbTOPent>& out, SpTdrawPATH& path,
                              const SpTviewMATRIX* accumulated, bool layeredFiles = false);
    static void extractParts(SpTdbINSTANCE* instance, SpTrefLIST<SpTdbTOPent>& out);
    static void copyDistinctParts(SpTdbINSTANCE* instance, SpTrefLIST<SpTdbTOPent>& out, SpTentityARRAY& marked);
    static bool pruneEmptyInstances(SpTdbINSTANCE* root);
    // Depth first from the instance: the first instance whose definition is empty; path then holds
    // the instances down to its parent. Nesting past the depth limit is counted in tooDeep.
    static SpTdbINSTANCE* findEmptyInstance(SpTdbINSTANCE* instance, SpTdrawPATH& path, int32_t& tooDeep);
    static void analyzeStructure(SpTdbINSTANCE* instance, SpTdbINSTANCE* root, SpTentityARRAY& emptyDefinitions,
                                 SpTentityARRAY& mixedDefinitions, SpTownerMAP& owners);

    uint8_t topLevel = 0;
    SpTdbINSTgroup* definition = nullptr;
    SpTviewMATRIX* placement = nullptr;

protected:
    SpTdbENTITY* findBySourceIdBelow(int32_t id) override;
    void visitPathChildren(const SpTdrawPATH* prefix, const SpTpathVISITOR& visit) override;

private:
    friend class SpTdbINSTgroup;
    bool completeSelection(SpTentitySET& selection);
    // Set while an enclosing instance visits this one among everything below it.
    uint8_t flattening = 0;
    // Set once the instance may be a member of a definition (added to one, or made by a read):
    // until then no definition can hold it, and a new definition of it cannot close a cycle.
    uint8_t mayBeMember = 0;
    void collectSelectedPathsBelow(SpTentitySET& selection, SpTdrawPATH& path, SpTdrawPATHlst& out);
};

// Deepest nesting the walks that stop at a depth descend to.
constexpr int32_t kMaxNestingDepth = 50;
// Levels of definitions a native file may hold (a definition of parts alone is one level): the
// recursive walks take stack per level. Readers build no deeper and the writer refuses deeper.
constexpr int32_t kMaxAssemblyLevels = 1000;

// The model's top-level instances in entity-array order.
std::vector<SpTdbINSTANCE*> topLevelInstancesOf(SpTdbMODEL& model);
// Removes "xtrcted" from every marked entity.
void clearExtractedMarks(SpTentityARRAY& marked);
// Gives the copy the source's name made unique in the copy's registry.
void nameCopyFrom(const SpTdbENTITY& source, SpTdbENTITY& copy, SpTdbMODEL* model);
// Keeps per-occurrence colours and blanking ("clrPth", "blnkPth") of the moved entity and
// everything below it where they were: in every stored path the inserted instance goes just
// before the moved entity, where the entity was held by the definition `from`, or, for null, where
// it stood at the top.
void insertIntoOccurrencePaths(SpTdbTOPent* moved, const SpTdbINSTgroup* from, SpTdbTOPent* inserted);
// The members of the first definition, in its order, that every other one holds too and whose
// definition owners in the map are all among the given ones (members without an entry are not taken).
void findSharedMembers(const SpTownerMAP& owners, const std::vector<SpTdbENTITY*>& definitions,
                       std::vector<SpTdbTOPent*>& out);
// Checks the definitions a native read made: false (with a message) when one holds itself or
// lies more than 1000 levels deep.
bool checkReadAssemblies(const std::vector<SpTdbENTITY*>& made);
// Checks the definitions below the model's top-level instances before a native write: false
// (with a message) when one lies more than 1000 levels deep, a file the read would refuse.
bool checkWrittenAssemblies(const SpTdbMODEL& model);
// The entities read from a file that another file names, as one occurrence that later references
// to the file share: a lone instance placed by the identity stands as it is; anything else but
// drawings becomes the members of a new definition named after the file, placed by a new
// top-level instance. Null when nothing was made.
SpTdbINSTANCE* occurrenceOfFile(const std::vector<SpTdbTOPent*>& made, SpTdbMODEL* model, const char16_t* fileName);
// Empties the definitions among the entities a dropped read made: their counted links to member
// instances, which count them back, would otherwise keep a cycle alive.
void cutReadAssemblyLinks(const std::vector<SpTdbENTITY*>& made);
