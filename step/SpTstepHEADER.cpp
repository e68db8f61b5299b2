// The HEADER entities FILE_NAME and FILE_SCHEMA.
#include "step/SpTstepHEADER.h"

#include <cstring>
#include <strings.h>

#include "foundation/TranslatorOptions.h"
#include "step/SpTstepITEM.h"
#include "step/SpTstepLN.h"
#include "step/StepReadFile.h"

namespace {

// Reads the two header records through the lexer's primitives, keeps their texts, and later
// answers questions from them: which system sent the file, whether this program wrote it, and
// which protocol code applies. The answers come from the stored texts, so readParameters has to
// run first. Prefix tests ignore case, and an empty text matches nothing.
bool beginsNoCase(const SpTstr& text, const char* prefix)
{
    return !text.isEmpty() && strncasecmp(text.text(), prefix, strlen(prefix)) == 0;
}

const char* textOrNull(const SpTstr& s)
{
    return s.isEmpty() ? nullptr : s.text();
}

} // namespace

void SpTstepFILEname::readParameters(SpTstepLN& in)
{
    // Reading stops after the sixth value; the authorization and the closing parenthesis stay in
    // the input.
    if (!in.expectOpen()) return;
    in.readString(name);
    in.skipPastComma();
    in.readString(timeStamp);
    in.skipPastComma();
    in.readStringList(author);
    in.skipPastComma();
    in.readStringList(organization);
    in.skipPastComma();
    in.readString(preprocessorVersion);
    in.skipPastComma();
    in.readString(originatingSystem);
}

void SpTstepFILEname::detectSendingSystem() const
{
    detectStepSendingSystem(textOrNull(preprocessorVersion), textOrNull(originatingSystem),
                            translatorOptions.sendingSystemCode, translatorOptions.senderCompanionFlag);
}

bool SpTstepFILEname::isOwnFile() const
{
    return beginsNoCase(preprocessorVersion, "Quarvex");
}

void SpTstepFILEschema::readParameters(SpTstepLN& in)
{
    if (!in.expectOpen()) return;
    in.skipBlanksAndComments();
    // The list owns the parsed values and deletes them on return; entries without text, such as
    // numbers, give null and are passed over.
    SpTstepITEMlst list;
    in.readItemList(list);
    for (int32_t i = 0; i < list.items.count; ++i)
        if (const SpTstr* s = list.items[i]->stringValue()) schemas.append(*s);
}

int32_t SpTstepFILEschema::schemaCode() const
{
    struct Protocol {
        const char* prefix;
        int32_t code;
    };
    static constexpr Protocol protocols[] = {
        {"AUTOMOTIVE_DESIGN", 214}, {"CONFIG_CONTROL_DESIGN", 203}, {"INTEGRATED_CNC_SCHEMA", 238}};
    int32_t code = 203;
    // Later names overwrite earlier ones: CONFIG_CONTROL_DESIGN followed by AUTOMOTIVE_DESIGN
    // gives 203, then 214. A prefix is enough because an object identifier may follow the name.
    for (int32_t i = 0; i < schemas.count; ++i)
        for (const Protocol& p : protocols)
            if (beginsNoCase(schemas[i], p.prefix)) code = p.code;
    return code;
}

void SpTstepFILEname::writeRecord(SpTstepLN& out) const
{
    const char* keyword = out.keywordOf(typeCode);
    // keywordOf gives null when no name table is set, hence the literal.
    out.writeText(keyword ? keyword : "FILE_NAME");
    out.writeText("(");
    out.writeString(name);
    out.writeText(",");
    out.writeString(timeStamp);
    out.writeText(",");
    out.writeStringList(author);
    out.writeText(",");
    out.writeStringList(organization);
    out.writeText(",");
    out.writeString(preprocessorVersion);
    out.writeText(",");
    out.writeString(originatingSystem);
    out.writeText(",");
    out.writeString(SpTstr());
    endRecord(out);
}
