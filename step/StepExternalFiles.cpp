// Part files named by STEP document references: the candidate names of a DOCUMENT_FILE and
// their resolution against the referring file's folder.
#include "step/StepExternalFiles.h"

#include "foundation/SpTexternalFILES.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTEXT.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <vector>

namespace {

constexpr int32_t kPropertyDefinition = 232;
constexpr int32_t kDocumentFile = 117;
constexpr int32_t kExternalIdAssignment = 31;
constexpr int32_t kExternalSource = 139;
// Decoded names are cut at this many characters; joined paths may not exceed the second.
constexpr int32_t kNameCapacity = 2048;
constexpr size_t kLongestJoin = 2043;

bool endsWithNoCase(const std::u16string& s, std::u16string_view tail)
{
    if (s.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char16_t a, char16_t b) {
                          const auto lower = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
                          return lower(a) == lower(b);
                      });
}

bool isRegularFile(const std::u16string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(filePathBytes(path)), ec);
}

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Candidate names of two characters or more are tried; shorter ones name nothing.
bool tryName(const SpTstr& text, std::u16string& path, const std::u16string& folder)
{
    if (!text.text()) return false;
    std::vector<char16_t> decoded(kNameCapacity);
    decodeStepString(text.text(), decoded.data(), kNameCapacity);
    std::u16string name(decoded.data());
    if (name.size() < 2 || !resolveExternalPath(name, folder)) return false;
    path = name;
    return true;
}

} // namespace

bool resolveExternalPath(std::u16string& name, const std::u16string& folder)
{
    if (name.size() <= 5 || !(endsWithNoCase(name, u".stp") || endsWithNoCase(name, u".step"))) return false;
    std::u16string relative = name;
    // File names from CAD files often carry Windows separators.
    std::replace(relative.begin(), relative.end(), u'\\', u'/');
    if (name[1] == u':') {
        if (!isRegularFile(relative)) return false;
        name = relative;
        return true;
    }
    if (name.size() + folder.size() > kLongestJoin) return false;
    std::u16string joined = folder;
    std::replace(joined.begin(), joined.end(), u'\\', u'/');
    if (!joined.empty() && !isSeparator(joined.back()) && relative.front() != u'/') joined += u'/';
    joined += relative;
    if (!isRegularFile(joined)) return false;
    name = joined;
    return true;
}

bool externalFileName(const SpTstepAent* representation, const SpTstepREADctx& ctx, std::u16string& path,
                      const std::u16string& folder)
{
    if (!representation || representation->typeCode != 233) return false;
    const auto* pdr = static_cast<const SpTstepPROPERTYdefinitionREPRESENTATION*>(representation);
    const SpTstepAent* property = ctx.entityOfType(pdr->definition, kPropertyDefinition);
    if (!property) return false;
    const SpTstepAent* document =
        ctx.entityOfType(static_cast<const SpTstepPROPERTYdefinition*>(property)->definition, kDocumentFile);
    if (!document) return false;
    const auto& file = *static_cast<const SpTstepDOCUMENTfile*>(document);
    // A document no assignment names tries nothing, not even its own id.
    if (!file.assignment || file.assignment->typeCode != kExternalIdAssignment) return false;
    const auto& assignment = *static_cast<const SpTstepAPPLIEDextIDassign*>(file.assignment);
    if (tryName(assignment.assignedId, path, folder)) return true;
    if (const SpTstepAent* source = ctx.entityOfType(assignment.source, kExternalSource))
        if (tryName(static_cast<const SpTstepEXTERNALsource*>(source)->sourceId, path, folder)) return true;
    return tryName(file.id, path, folder);
}

bool opensAsStepFile(const std::string& path)
{
    constexpr std::string_view keyword = "ISO-10303-21";
    // Blanks before the keyword are passed over up to this many bytes.
    constexpr int32_t kHeadBytes = 4096;
    SpTregularINPUT input(path);
    if (!input.isOpen()) return false;
    std::string head(size_t(kHeadBytes), '\0');
    input.stream().read(head.data(), kHeadBytes);
    head.resize(size_t(input.stream().gcount()));
    size_t at = 0;
    const auto blanks = [&] {
        while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at]))) ++at;
    };
    blanks();
    if (head.size() - at < keyword.size() || strncasecmp(head.data() + at, keyword.data(), keyword.size()) != 0)
        return false;
    at += keyword.size();
    blanks();
    return at < head.size() && head[at] == ';';
}
