// Stored hole tables: name comparison, the face look-up of a row and the native record.
#include "modeldb/SpTholeTABLE.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/EntityNames.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <vector>

namespace {

// Longest text a row or table name may hold: the registry's names are far shorter.
constexpr int32_t kMaxTableTextUnits = 4096;

// int32 length counting the terminator (0 for none), then the units with the terminator.
void writeTerminatedText(SpTdbWRITEstream& out, const SpTwstr& text)
{
    if (!text.buffer) {
        out.writeValue<int32_t>(0);
        return;
    }
    const int32_t n = text.textLength();
    out.writeValue<int32_t>(n + 1);
    out.writeBytes(text.text(), static_cast<size_t>(n) * sizeof(char16_t));
    out.writeValue<char16_t>(0);
}

bool readTerminatedText(SpTdbREADstream& in, SpTwstr& text)
{
    int32_t n = 0;
    if (!in.readValue(n) || n < 0 || n > kMaxTableTextUnits || !in.hasRoomFor(n, 2)) return false;
    if (n == 0) {
        text = SpTwstr();
        return true;
    }
    std::vector<char16_t> units(static_cast<size_t>(n));
    if (!in.readBytes(units.data(), units.size() * sizeof(char16_t))) return false;
    // The stored terminator is not trusted: the text ends at the first zero or the count.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    text = SpTwstr(units.data(), static_cast<int32_t>(end - units.begin()));
    return true;
}

} // namespace

SpTdbENTITY* SpTholeINFO::findFace(SpTdbNAMEregistry* registry) const
{
    if (!registry) return nullptr;
    SpTdbENTITY* entity = registry->findEntityByBaseAndNumber(faceName, faceNumber);
    return entity && entity->type == kTypeFace ? entity : nullptr;
}

bool SpTholeTABLE::nameEquals(const char16_t* text) const
{
    if (!name.buffer || !text) return !name.buffer && !text;
    return name.equalsText(text);
}

bool SpTholeTABLE::write(SpTdbWRITEstream& out) const
{
    writeArrayHeader(out, arrayHeaderOf(rows));
    for (int32_t i = 0; i < rows.count; ++i) {
        const SpTholeINFO& row = rows.items[i];
        writeTerminatedText(out, row.faceName);
        out.writeValue<int32_t>(row.faceNumber);
        out.writeValue<int32_t>(row.id);
        out.writeValue<uint8_t>(row.reversed);
    }
    writeTerminatedText(out, name);
    writeEntityRef(static_cast<const SpTdbENTITY*>(body), out);
    return !out.failed();
}

bool SpTholeTABLE::read(SpTdbREADstream& in)
{
    SpTarrayHEADER header;
    // A row takes at least 13 bytes.
    if (!readArrayHeader(in, header, 13)) return false;
    applyArrayHeader(rows, header);
    for (int32_t i = 0; i < header.count; ++i) {
        SpTholeINFO& row = rows.items[i];
        if (!readTerminatedText(in, row.faceName) || !in.readValue(row.faceNumber) || !in.readValue(row.id) ||
            !in.readValue(row.reversed))
            return false;
    }
    SpTdbENTITY* owner = nullptr;
    if (!readTerminatedText(in, name) || !readRefOfType(in, owner, kTypeBody)) return false;
    body = static_cast<SpTdbBODY*>(owner);
    return true;
}
