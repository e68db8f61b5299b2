// STEP files made large for the read benchmarks.
#include "RepeatedStep.h"

#include <fstream>
#include <regex>
#include <string>

#include "platform/os/SafeFileWrite.h"

namespace fs = std::filesystem;

fs::path repeatedStepFile(const fs::path& sample, const fs::path& target, int copies)
{
    if (fs::exists(target)) return target;
    std::ifstream in(sample, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t data = text.find("DATA;");
    const size_t end = text.rfind("ENDSEC;");
    if (data == std::string::npos || end == std::string::npos || end < data) return {};
    const std::string body = text.substr(data + 5, end - data - 5);
    int64_t largest = 0;
    const std::regex number("#([0-9]+)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it)
        largest = std::max<int64_t>(largest, std::stoll((*it)[1]));
    qvxos::SafeFileWriter file(target.string());
    if (!file.open()) return {};
    std::ostream& out = file.stream();
    out << text.substr(0, data + 5);
    for (int copy = 0; copy < copies; ++copy) {
        std::string::const_iterator at = body.begin();
        for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it) {
            out.write(&*at, (*it)[0].first - at);
            out << '#' << std::stoll((*it)[1]) + copy * largest;
            at = (*it)[0].second;
        }
        out.write(&*at, body.end() - at);
    }
    out << text.substr(end);
    return file.commit() ? target : fs::path();
}
