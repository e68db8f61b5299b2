// Resolving and opening the files of a VRML read.
#include "formats/vrml/VrmlFiles.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTstr.h"

#include <filesystem>
#include <fstream>
#include <system_error>

std::u16string resolveVrmlUrl(const std::u16string& sceneFile, const std::u16string& url)
{
    if (url.empty()) return {};
    std::u16string path = url;
    if (path.rfind(u"file://", 0) == 0) path = path.substr(7);
    // A scheme word before "://" or ':' names something that is no local file.
    const size_t colon = path.find(u':');
    if (colon != std::u16string::npos && colon > 1) return {};
    if (path[0] == '/') return path;
    if (path.size() >= 2 && path[1] == ':') return path;
    if (path[0] == '\\') path.erase(0, 1);
    for (char16_t& c : path)
        if (c == '\\') c = '/';
    const size_t cut = sceneFile.find_last_of(u"/\\");
    const std::u16string folder = cut == std::u16string::npos ? std::u16string() : sceneFile.substr(0, cut + 1);
    return folder + path;
}

bool openVrmlInput(const std::u16string& path, std::ifstream& in, int64_t& size)
{
    if (!openInputFile(path.c_str(), in, &size)) return false;
    size = std::max<int64_t>(size, 0);
    return true;
}
