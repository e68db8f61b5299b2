// Reading one exchange file into its context: the HEADER rules, the DATA records, the links
// between shape definitions, representations and relationships made after the DATA section,
// and the entity processing summary.
#include <algorithm>
#include <istream>
#include <memory>
#include <set>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTsummaryROW.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "platform/os/SafeFileWrite.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepHEADER.h"
#include "step/SpTstepLN.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTEXT.h"
#include "step/StepToolpaths.h"

namespace {

constexpr int32_t msgReadingFile = 62442;
constexpr int32_t msgParsingDone = 62507;
constexpr int32_t msgNoSchema = 62511;
constexpr int32_t msgMissingKeyword = 62548;
constexpr int32_t msgOutputFailed = 62483;
constexpr int32_t msgDoneWriting = 62513;
// Counts UTF-16 units without the terminator, which is why fileModelName allocates and passes one
// unit more.
constexpr int32_t modelNameLength = 1024;

// Rows of the summary's two tables, in order.
constexpr int32_t geometryRows[] = {46,  47,  54,  56,  58,  74,  75,  76,  86,  87,  100, 311, 132, 136, 155, 156, 163,
                                    180, 192, 204, 207, 235, 236, 237, 238, 240, 258, 266, 272, 273, 276, 290, 291};
constexpr int32_t totalsRows[] = {24, 52, 90, 98, 145, 141, 168};
// Referrers an assembly-side representation keeps.
constexpr int32_t keptReferrerCodes[] = {246, 255, 257, 346, 357};

// Section keywords in any case: some writers put "Data;" and "EndSec;".
bool isSection(const SpTstr& word, const char* keyword)
{
    // An empty word, as left when no keyword stands at the cursor, matches no section. The
    // comparison covers the whole word, so "DATA1" is not taken for "DATA".
    return !word.isEmpty() && strcasecmp(word.text(), keyword) == 0;
}

// A fatal call does not return: the throw unwinds to parseFile, which marks the whole read as
// failed. A non-fatal call only warns, and the caller goes on as if the keyword had been there.
void missingKeyword(SpTstepLN& in, const char16_t* keyword, bool fatal)
{
    const SpTwstr message = formatMessage(msgMissingKeyword, keyword);
    if (!fatal) {
        in.reportWarning(message.buffer);
        return;
    }
    in.reportError(message.buffer);
    throw SpTstepIOthrow();
}

// A downcast checked by type code instead of RTTI. It gives null for a null entity or another
// code, so lookups can be nested without tests between them. The static_cast is only as good as
// the pairing of code and class at the call, so T must be the class that is created for that code.
template <class T>
T* as(SpTstepAent* e, int32_t code)
{
    return e && e->typeCode == code ? static_cast<T*>(e) : nullptr;
}

bool contains(const SpTbasicARRAY<SpTstepAent*>& list, const SpTstepAent* e)
{
    return list.indexOf(const_cast<SpTstepAent*>(e)) >= 0;
}

// Cuts the directory at the last slash of either kind, then the extension at the last dot:
// "C:\a\part.v2.stp" gives "part.v2". A dot in first place is kept, so ".stp" stays ".stp" rather
// than becoming an empty name.
SpTwstr baseNameOf(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos) path = path.substr(slash + 1);
    const size_t dot = path.find_last_of(u'.');
    if (dot != std::u16string_view::npos && dot > 0) path = path.substr(0, dot);
    return SpTwstr(std::u16string(path));
}

// Work lists of the links.
struct LinkLists {
    SpTbasicARRAY<SpTstepCONTEXTdepSHAPErep*> contextDependent{10};
    // linkRepresentations sets an entry to null once its definition has become a top part, so the
    // loops that come after must test for null.
    SpTbasicARRAY<SpTstepSHAPEdefREP*> shapeDefinitions{10};
    SpTbasicARRAY<SpTstepSHAPErepRELATIONSHIP*> relationships{10};
    SpTbasicARRAY<SpTstepPROPERTYdefinitionREPRESENTATION*> properties{10};
    SpTbasicARRAY<SpTstepSHAPErepresentation*> representations{10};
    SpTbasicARRAY<SpTstepREPmap*> maps{10};
};

// The assemblies a shape definition's components and mapped items place.
std::vector<SpTstepSHAPEdefREP*> placedAssemblies(const SpTstepSHAPEdefREP& d, SpTstepREADctx& ctx)
{
    std::vector<SpTstepSHAPEdefREP*> out;
    // Goes from a representation to the shape definition recorded on it, and keeps that only when
    // it places something itself. Plain parts are left out because they cannot be part of a
    // circle. An assembly placed twice appears twice in the result; the walk in addCircleTops
    // copes with that through its states.
    auto take = [&](int32_t ref) {
        const auto* r = dynamic_cast<SpTstepSHAPErepresentation*>(ctx.shapeRepresentationById(ref));
        auto* placed = r ? static_cast<SpTstepSHAPEdefREP*>(r->definingShapeDef) : nullptr;
        if (placed && !placed->unusable && (placed->components.count || placed->mappedItems.count)) out.push_back(placed);
    };
    for (int32_t i = 0; i < d.components.count; ++i) {
        const auto* c = static_cast<SpTstepCONTEXTdepSHAPErep*>(d.components[i]);
        auto* complex = c && !c->rejected ? as<SpTstepCMPLXent>(ctx.entityById(c->representationRelation), stepComplexCode)
                                          : nullptr;
        const auto* relation = complex ? static_cast<SpTstepREPrelationship2*>(complex->findPart(357)) : nullptr;
        // The placed side is the opposite of the one linkRepresentations takes as the assembly:
        // rep2 normally, rep1 when the placement was found to be swapped.
        if (relation) take(c->swapped ? relation->rep1 : relation->rep2);
    }
    for (int32_t i = 0; i < d.mappedItems.count; ++i) {
        const auto* item = static_cast<SpTstepMAPPEDitem*>(d.mappedItems[i]);
        if (const auto* map = as<SpTstepREPmap>(ctx.entityById(item->mappingSource), 245)) take(map->mappedRepresentation);
    }
    return out;
}

// A representation map that no shape representation's mapped item uses (only a presentation's
// "3D model" mapping, say) does not use its representation: the representation may still be the
// top of the product structure.
void releasePresentationMaps(SpTstepREADctx& ctx, LinkLists& lists)
{
    // Mapping sources reached from the items of the shape representations. It needs the complete
    // lists, so the pass over the instances has to be finished first.
    std::set<const SpTstepAent*> used;
    for (int32_t i = 0; i < lists.representations.count; ++i) {
        const auto& refs = lists.representations[i]->refs;
        for (int32_t k = 0; k < refs.count; ++k)
            if (const auto* item = as<SpTstepMAPPEDitem>(ctx.entityById(refs[k]), 170))
                used.insert(ctx.entityById(item->mappingSource));
    }
    for (int32_t i = 0; i < lists.maps.count; ++i) {
        SpTstepREPmap* map = lists.maps[i];
        auto* r = static_cast<SpTstepSHAPErepresentation*>(ctx.shapeRepresentationById(map->mappedRepresentation));
        if (!r || used.count(map)) continue;
        // The use count and the list of referrers are changed together. The count later decides
        // which representations are tops, and the placement step drops one use for each referrer
        // it removes, so a map left in the list could be subtracted twice.
        r->dropUse();
        const int32_t at = r->referrers.indexOf(map);
        if (at >= 0) r->referrers.removeAt(at);
    }
}

// A product structure that runs in a circle leaves no assembly used once, so the circle would
// convert nothing. Walking depth first from the top assemblies, then from each assembly not yet
// met in file order, a walk that comes back to an assembly on its own path has met a circle:
// the assembly it started from becomes a top assembly, and the conversion breaks the circle
// where it comes round.
void addCircleTops(SpTstepREADctx& ctx, const SpTbasicARRAY<SpTstepSHAPEdefREP*>& definitions,
                   SpTbasicARRAY<SpTstepAent*>& tops)
{
    // An assembly not yet met has no entry, and operator[] then creates it as 0. Both named states
    // are nonzero, so a plain truth test means "already met".
    enum : uint8_t { kOnPath = 1, kDone = 2 };
    std::unordered_map<const SpTstepSHAPEdefREP*, uint8_t> state;
    struct Frame {
        SpTstepSHAPEdefREP* d;
        std::vector<SpTstepSHAPEdefREP*> next;
        size_t at;
    };
    // True when the walk from the start met an assembly on its own path.
    auto walk = [&](SpTstepSHAPEdefREP* start) {
        // Example: A places B and B places A. Walking from A puts A and B on the path, then meets
        // A while it is still kOnPath, so the result is true. If B and C both place D, the second
        // meeting finds D as kDone, which is sharing and not a circle.
        bool circle = false;
        // An explicit stack replaces recursion, so a deep product structure in the input does not
        // use up the call stack.
        std::vector<Frame> stack{{start, placedAssemblies(*start, ctx), 0}};
        state[start] = kOnPath;
        while (!stack.empty()) {
            // This reference dies when push_back reallocates the stack. The frame's position is
            // therefore advanced before the push, and f is not touched after it.
            Frame& f = stack.back();
            if (f.at == f.next.size()) {
                // Everything below this assembly has been walked. Marking it done as it leaves the
                // path is what separates a later harmless meeting from a circle.
                state[f.d] = kDone;
                stack.pop_back();
                continue;
            }
            SpTstepSHAPEdefREP* n = f.next[f.at++];
            const uint8_t seen = state[n];
            if (seen == kOnPath) circle = true;
            if (seen) continue;
            state[n] = kOnPath;
            stack.push_back({n, placedAssemblies(*n, ctx), 0});
        }
        return circle;
    };
    // The result is ignored here: a circle below a top assembly is already reached by converting
    // that top. These walks only mark what the tops reach, so that the next loop does not start
    // from it.
    for (int32_t i = 0; i < tops.count; ++i)
        if (!state[static_cast<SpTstepSHAPEdefREP*>(tops[i])]) walk(static_cast<SpTstepSHAPEdefREP*>(tops[i]));
    for (int32_t i = 0; i < definitions.count; ++i) {
        SpTstepSHAPEdefREP* d = definitions[i];
        // Skips slots emptied for top parts, unusable definitions, plain parts and whatever an
        // earlier walk has met. Of a circle A, B, A with no top above it, only the one met first
        // is added, because its walk leaves the other marked as done.
        if (!d || d->unusable || (!d->components.count && !d->mappedItems.count) || state[d]) continue;
        if (walk(d)) tops.append(d);
    }
}

} // namespace

bool SpTstepREADctx::readStream(std::istream& input, const char16_t* path, const char* schemaPath)
{
    filePath = SpTwstr(path ? path : u"");
    // Without an explicit path the schema is loaded by its name. It has to be there before parsing
    // starts, so a failure here returns before anything is read from the input.
    const bool loaded = schemaPath ? schema.loadFile(schemaPath) : schema.load("stepschema");
    if (!loaded) {
        msgLog.appendErrorTag().appendStringId(msgNoSchema).endLine();
        failed = true;
        return false;
    }
    auto lexer = std::make_unique<SpTstepLN>(&input, nullptr, this);
    parseFile(*lexer);
    // parseFile reports through the failed flag instead of a return value, so the flag is the
    // result for both the header and the data.
    return !failed;
}

void SpTstepREADctx::parseFile(SpTstepLN& in)
{
    msgLog.appendInfoTag().appendStringId(msgReadingFile).appendText(u" ").appendText(filePath).endLine();
    try {
        // The order matters: linking follows references in both directions between records, so it
        // runs only after the whole DATA section is in. An SpTstepIOthrow from any of the three
        // steps skips the rest.
        readHeaderSection(in);
        readDataSection(in);
        linkRepresentations();
        msgLog.appendInfoTag().appendStringId(msgParsingDone).endLine();
    } catch (const SpTstepIOthrow&) {
        msgLog.appendErrorTag().appendStringId(msgStepSyntaxError).endLine();
        failed = true;
    }
}

void SpTstepREADctx::readHeaderSection(SpTstepLN& in)
{
    SpTstr word;
    in.skipBlanksAndComments();
    in.readWord(word);
    if (!isSection(word, "ISO-10303-21"))
        missingKeyword(in, u"ISO-10303-21", true);
    in.skipPastSemicolon();
    in.readWord(word);
    if (!isSection(word, "HEADER"))
        missingKeyword(in, u"HEADER", false);
    // Each turn first finishes the statement before it, beginning with the one read as HEADER, and
    // then reads the next keyword. On ENDSEC the loop ends with the semicolon still unread, and
    // the skip after the loop takes it.
    for (;;) {
        in.skipPastSemicolon();
        in.readWord(word);
        if (isSection(word, "ENDSEC"))
            break;
        // Without this test a header that lacks ENDSEC would loop forever at the end of the input.
        if (in.atEnd)
            throw SpTstepIOthrow();
        SpTstepAent* e = addHeaderEntity(word.text());
        // Null and the skip marker both mean there is no entity to fill. The parameters then stay
        // unread, and the skip at the top of the loop passes over them.
        if (e && e != stepSkipInstance())
            e->readParameters(in);
    }
    in.skipPastSemicolon();
    // Reset before the header is examined, so that a file without a file name entity leaves
    // neutral values and not those set earlier.
    translatorOptions.sendingSystemCode = 0;
    translatorOptions.senderCompanionFlag = false;
    if (auto* name = static_cast<SpTstepFILEname*>(findHeaderEntity(stepFileNameCode))) {
        name->detectSendingSystem();
        ownFile = name->isOwnFile();
    }
    if (auto* schemas = static_cast<SpTstepFILEschema*>(findHeaderEntity(stepFileSchemaCode)))
        schemaCode = schemas->schemaCode();
}

void SpTstepREADctx::readDataSection(SpTstepLN& in)
{
    SpTstr word;
    in.readWord(word);
    if (!isSection(word, "DATA"))
        missingKeyword(in, u"DATA", true);
    SpTstr keyword;
    // The first skip passes the semicolon of DATA, later ones the end of the record just read.
    // Skipping to the semicolon also brings the reader back in step when a record was left partly
    // unread.
    for (;;) {
        in.skipPastSemicolon();
        in.skipBlanksAndComments();
        // The first thing that is not an instance ends the section. Whether it was a proper end is
        // decided by the ENDSEC test below, which also catches input that simply stops.
        if (*in.cursor != '#' || in.atEnd)
            break;
        int32_t number = 0;
        in.readInstanceHeader(number);
        in.readToken(keyword);
        readDataRecord(in, number, keyword);
    }
    in.readWord(word);
    if (!isSection(word, "ENDSEC"))
        missingKeyword(in, u"ENDSEC", true);
    in.skipPastSemicolon();
    in.readWord(word);
    // Only a warning, since every record has been read by now and the closing keyword adds no
    // data.
    if (!isSection(word, "END-ISO-10303-21"))
        missingKeyword(in, u"END-ISO-10303-21", false);
}

// ---- Links ----

void SpTstepREADctx::linkRepresentations()
{
    // Tops are recognised by a use count of 1. The steps below therefore first take away
    // references that must not count as uses (presentation maps, relationships, properties, the
    // assembly side of placements) and only then test the counts. Moving a step past those tests
    // changes which parts and assemblies are found.
    LinkLists lists;
    forEachInstance([&](int32_t n, SpTstepAent* e) {
        // Entities visited later are not resolved yet at this point. For that reason the
        // representation links are only collected in lists here and made after the pass.
        e->resolve(*this);
        switch (e->typeCode) {
        case stepComplexCode: {
            auto* complex = static_cast<SpTstepCMPLXent*>(e);
            // A part is held by its complex entity, so the relation is resolved through it, and
            // only in the combination of three parts that includes both 346 and 357.
            if (complex->parts.count == 3 && complex->findPart(346))
                if (SpTstepAent* relation = complex->findPart(357)) relation->resolve(*this);
            break;
        }
        case 31: {
            auto* assignment = static_cast<SpTstepAPPLIEDextIDassign*>(e);
            // The document gets a pointer back to its assignment. When several assignments name
            // the same document, the last one visited stays.
            for (int32_t i = 0; i < assignment->items.count; ++i)
                if (auto* document = as<SpTstepDOCUMENTfile>(entityById(assignment->items[i]), 117))
                    document->assignment = e;
            break;
        }
        case 90:
            lists.contextDependent.append(static_cast<SpTstepCONTEXTdepSHAPErep*>(e));
            // The lists hold only pointers, so the instance number is stored in the entity while
            // it is still known.
            static_cast<SpTstepCONTEXTdepSHAPErep*>(e)->number = n;
            break;
        case 128: drawingUsages.append(e); break;
        case 331: workplans.append(e); break;
        case 332: linkWorkplanStep(e, *this); break;
        case 334: linkWorkstepOperation(e, *this); break;
        case 336: linkOperationToolpath(e, *this); break;
        case 338: linkToolpathCurves(e, *this); break;
        // Tells the search for top parts that the file has an assembly structure, which makes the
        // use count significant there.
        case 176: hasAssemblyUsages = true; break;
        case 245: lists.maps.append(static_cast<SpTstepREPmap*>(e)); break;
        case 233: lists.properties.append(static_cast<SpTstepPROPERTYdefinitionREPRESENTATION*>(e)); break;
        case 255:
            lists.shapeDefinitions.append(static_cast<SpTstepSHAPEdefREP*>(e));
            static_cast<SpTstepSHAPEdefREP*>(e)->number = n;
            break;
        case 257:
            lists.relationships.append(static_cast<SpTstepSHAPErepRELATIONSHIP*>(e));
            static_cast<SpTstepSHAPErepRELATIONSHIP*>(e)->number = n;
            break;
        default:
            if (isShapeRepresentationCode(e->typeCode))
                lists.representations.append(static_cast<SpTstepSHAPErepresentation*>(e));
            break;
        }
    });

    // Has to run after the pass, when the lists of representations and maps are complete, and
    // before any use count is tested.
    releasePresentationMaps(*this, lists);
    // Only the orphan test reads the counts of items; those of representations decide the tops.
    for (int32_t ref : skippedRecordRefs)
        if (SpTstepAent* e = entityById(ref); e && !isShapeRepresentationCode(e->typeCode)) e->addUse();

    // Looks only at the items the representation names directly. A definition that gets a mapped
    // item here counts as an assembly from then on, even if it has no placed components.
    auto collectMappedItems = [&](SpTstepSHAPEdefREP* d, const SpTstepSHAPErepresentation* r) {
        for (int32_t i = 0; i < r->refs.count; ++i)
            if (SpTstepAent* item = entityOfType(r->refs[i], 170)) {
                d->mappedItems.append(item);
                hasMappedItems = true;
            }
    };
    auto representationOf = [&](int32_t ref) {
        return static_cast<SpTstepSHAPErepresentation*>(shapeRepresentationById(ref));
    };

    // Shape definitions and the product definitions or assembly usages they shape.
    for (int32_t i = 0; i < lists.shapeDefinitions.count; ++i) {
        SpTstepSHAPEdefREP* d = lists.shapeDefinitions[i];
        SpTstepSHAPErepresentation* r = representationOf(d->usedRepresentation);
        if (!r) {
            d->unusable = true;
            continue;
        }
        // If two shape definitions use the same representation, the later one in the list is
        // recorded as its definition.
        r->definingShapeDef = d;
        auto* shape = as<SpTstepPRODdefSHAPE>(entityById(d->definition), 226);
        // The representation is entered with its product definition because the placement step
        // below finds the assembly side by searching these lists.
        if (auto* product = shape ? static_cast<SpTstepPRODdefinition*>(productDefinitionById(shape->definition)) : nullptr) {
            product->representations.append(r);
            collectMappedItems(d, r);
        } else if (shape && entityOfType(shape->definition, 176)) {
            collectMappedItems(d, r);
            addBackReference(d->usedRepresentation, d);
        } else {
            // The definition leads to neither a product definition nor an assembly usage. A
            // definition given as '$' also ends here and may be made usable again in the search
            // for top parts.
            d->unusable = true;
        }
    }

    // Relationships hang on the side that has a shape definition.
    for (int32_t i = 0; i < lists.relationships.count; ++i) {
        SpTstepSHAPErepRELATIONSHIP* s = lists.relationships[i];
        SpTstepSHAPErepresentation* p = representationOf(s->rep1);
        if (p && !p->definingShapeDef) {
            SpTstepSHAPErepresentation* q = representationOf(s->rep2);
            if (!q) continue;
            if (q->definingShapeDef) {
                // After the swap rep1 is the side the relationship hangs on. Example: rep1 = #20
                // without a shape definition and rep2 = #30 with one become rep1 = #30 and rep2 =
                // #20; the relationship is stored with #30, and the reference to #30 is dropped.
                // If neither side has a definition, the order stays and rep1 is used.
                std::swap(s->rep1, s->rep2);
                p = q;
            }
        }
        if (p) {
            p->relationships.append(s);
            dropReference(s->rep1, s);
        } else {
            dropReference(s->rep2, s);
        }
    }

    for (int32_t i = 0; i < lists.properties.count; ++i) {
        SpTstepPROPERTYdefinitionREPRESENTATION* e = lists.properties[i];
        // A property is stored with the representation and then no longer counts as a reference to
        // it, since otherwise a top part with properties would seem to be used elsewhere. Without
        // a representation it is the reference to its definition that is dropped.
        if (SpTstepSHAPErepresentation* r = representationOf(e->usedRepresentation)) {
            r->properties.append(e);
            dropReference(e->usedRepresentation, e);
        } else {
            dropReference(e->definition, e);
        }
    }

    // Taken after relationships and properties have let go but before the placements are handled,
    // so a count that reaches 0 further down does not add to this list.
    for (int32_t i = 0; i < lists.representations.count; ++i)
        if (lists.representations[i]->useCount == 0) freeRepresentations.append(lists.representations[i]);

    // Assembly placements: which side of the relationship is the assembly.
    auto relationOf = [&](const SpTstepCONTEXTdepSHAPErep* c) -> SpTstepREPrelationship2* {
        auto* complex = as<SpTstepCMPLXent>(entityById(c->representationRelation), stepComplexCode);
        return complex ? static_cast<SpTstepREPrelationship2*>(complex->findPart(357)) : nullptr;
    };
    // Some writers name the definition's shape where the usage names the definition.
    auto definitionOf = [&](int32_t ref) {
        SpTstepAent* e = productDefinitionById(ref);
        if (const auto* shape = e ? nullptr : as<SpTstepPRODdefSHAPE>(entityById(ref), 226))
            e = productDefinitionById(shape->definition);
        return static_cast<SpTstepPRODdefinition*>(e);
    };
    for (int32_t i = 0; i < lists.contextDependent.count; ++i) {
        SpTstepCONTEXTdepSHAPErep* c = lists.contextDependent[i];
        auto* shape = as<SpTstepPRODdefSHAPE>(entityById(c->representedProductRelation), 226);
        auto* usage = shape ? as<SpTstepNAUO>(entityById(shape->definition), 176) : nullptr;
        SpTstepREPrelationship2* relation = relationOf(c);
        SpTstepSHAPErepresentation* r1 = relation ? representationOf(relation->rep1) : nullptr;
        SpTstepSHAPErepresentation* r2 = relation ? representationOf(relation->rep2) : nullptr;
        auto* relating = usage ? definitionOf(usage->relatingProductDefinition) : nullptr;
        auto* related = usage ? definitionOf(usage->relatedProductDefinition) : nullptr;
        // Both products and two different representations are needed to tell the sides apart. If
        // the relating product holds r1 and the related one r2, the order is as expected; if it is
        // the other way round, swapped is set. Anything else, including r1 equal to r2, falls
        // through to the rejection.
        if (relating && related && r1 && r2 && r1 != r2) {
            if (contains(relating->representations, r1) && contains(related->representations, r2))
                continue;
            if (contains(relating->representations, r2) && contains(related->representations, r1)) {
                c->swapped = true;
                continue;
            }
        }
        c->rejected = true;
        // A rejected placement places nothing, so neither representation may go on counting as
        // used by it; both can then still turn out to be tops.
        if (relation) {
            dropReference(relation->rep1, relation);
            dropReference(relation->rep2, relation);
        }
    }
    for (int32_t i = 0; i < lists.contextDependent.count; ++i) {
        SpTstepCONTEXTdepSHAPErep* c = lists.contextDependent[i];
        SpTstepREPrelationship2* relation = c->rejected ? nullptr : relationOf(c);
        if (!relation) continue;
        // A reference to the field itself, naming the assembly's side of the relation: rep2 when
        // swapped, otherwise rep1.
        int32_t& firstSide = c->swapped ? relation->rep2 : relation->rep1;
        SpTstepSHAPErepresentation* a = representationOf(firstSide);
        if (!a) continue;
        if (auto* d = static_cast<SpTstepSHAPEdefREP*>(a->definingShapeDef)) {
            d->components.append(c);
            c->assemblySide = d;
        }
        // Packs the list in place: kept referrers move down, and each of the others costs one use.
        // Codes 255, 170, 357 become 255, 357 with one use dropped. A second component of the same
        // assembly finds only kept codes, so nothing is dropped twice.
        int32_t kept = 0;
        for (int32_t k = 0; k < a->referrers.count; ++k) {
            SpTstepAent* referrer = a->referrers[k];
            if (std::find(std::begin(keptReferrerCodes), std::end(keptReferrerCodes), referrer->typeCode) !=
                std::end(keptReferrerCodes))
                a->referrers[kept++] = referrer;
            else
                a->dropUse();
        }
        a->referrers.count = kept;
        // Being the assembly in a placement is not a use, so the relation's reference goes on this
        // side only. An assembly counted once by its shape definition and once by this relation
        // comes down to 1 and can be a top, while the placed side keeps its reference.
        dropReference(firstSide, relation);
    }

    // Top parts and top assemblies.
    for (int32_t i = 0; i < lists.shapeDefinitions.count; ++i) {
        SpTstepSHAPEdefREP* d = lists.shapeDefinitions[i];
        SpTstepSHAPErepresentation* r = representationOf(d->usedRepresentation);
        if (!r || d->components.count || d->mappedItems.count) continue;
        // The count matters only when the file has assembly usages or mapped items. In a file
        // without them every usable shape definition is a part of its own, however often its
        // representation is referenced.
        if (r->useCount != 1 && (hasAssemblyUsages || hasMappedItems)) continue;
        // A '$' definition was marked unusable above for lack of a product. A shape that places
        // nothing can do without one, so it is accepted here.
        if (d->definition == stepUnsetRef) d->unusable = false;
        if (d->unusable) continue;
        topParts.append(d);
        lists.shapeDefinitions[i] = nullptr;
    }
    for (int32_t i = 0; i < lists.shapeDefinitions.count; ++i) {
        SpTstepSHAPEdefREP* d = lists.shapeDefinitions[i];
        if (!d || d->unusable || (!d->components.count && !d->mappedItems.count)) continue;
        const SpTstepSHAPErepresentation* r = representationOf(d->usedRepresentation);
        if (r && r->useCount == 1) topAssemblies.append(d);
    }
    // Comes last because it starts from the finished list of top assemblies and may append to it.
    addCircleTops(*this, lists.shapeDefinitions, topAssemblies);
}

// ---- Names and summary ----

SpTwstr SpTstepREADctx::fileModelName() const
{
    const auto* name = static_cast<const SpTstepFILEname*>(findHeaderEntity(stepFileNameCode));
    if (!name || name->name.isEmpty())
        return baseNameOf(filePath.buffer ? std::u16string_view(filePath.buffer) : std::u16string_view());
    // Zero-filled and one unit longer than the longest name, so a terminator is found when the
    // string is cut to its decoded length.
    std::u16string wide(modelNameLength + 1, u'\0');
    decodeStepString(name->name.text(), wide.data(), modelNameLength + 1);
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    // The name in the header may itself be a path with an extension, so it is shortened in the
    // same way as the file path.
    return baseNameOf(wide);
}

void SpTstepREADctx::writeSummaryRows(SpTmsgLOG& log, const int32_t* codes, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i) {
        const SpTstepSCHEMAentry* e = schema.entryOfCode(codes[i]);
        // Codes the schema does not know and types with no instance in the file give no row, so a
        // table may consist of its heading alone.
        if (!e || e->totalInFile == 0) continue;
        appendSummaryField(log, SpTwstr(e->keyword.get()).buffer, 30, false);
        appendSummaryNumber(log, static_cast<int32_t>(e->totalInFile), 8);
        appendSummaryNumber(log, e->topLevel, 17);
        appendSummaryNumber(log, e->converted, 17);
        log.endLine();
    }
}

void SpTstepREADctx::writeSummary(SpTmsgLOG& log, int32_t topAssemblyCount) const
{
    writeSummaryTitle(log, filePath.buffer);
    writeSummaryHeading(log, false);
    writeSummaryRows(log, geometryRows, static_cast<int32_t>(std::size(geometryRows)));
    log.endLine();
    writeSummaryHeading(log, true);
    writeSummaryRows(log, totalsRows, static_cast<int32_t>(std::size(totalsRows)));
    log.endLine();
    log.appendText(u"Number of top-level assemblies = ").appendInt(topAssemblyCount);
    log.endLine();
    log.endLine();
}

bool SpTstepREADctx::writeSummaryFile(int32_t topAssemblyCount) const
{
    const std::u16string input(filePath.buffer ? filePath.buffer : u"");
    const size_t slash = input.find_last_of(u"/\\");
    // The log goes beside the input: "C:\in\part.stp" gives "C:\in\step.log", and a bare file name
    // gives "step.log" in the current directory. Inputs in one directory share this log name.
    const std::u16string logPath = (slash == std::u16string::npos ? std::u16string() : input.substr(0, slash + 1)) + u"step.log";
    qvxos::SafeFileWriter file(filePathBytes(logPath));
    bool written = file.open();
    if (written) {
        SpTmsgLOG fileLog(&file.stream());
        writeSummary(fileLog, topAssemblyCount);
        // Text still held by the log has to reach the stream before the commit. The result of the
        // commit then decides success, so a failure there is reported just like a file that could
        // not be opened.
        fileLog.flush();
        written = file.commit();
    }
    if (!written) {
        msgLog.appendErrorTag().appendText(formatMessage(msgOutputFailed, logPath.c_str())).endLine();
        return false;
    }
    msgLog.appendInfoTag().appendStringId(msgDoneWriting).appendText(u" ").appendText(logPath.c_str()).endLine();
    return true;
}
