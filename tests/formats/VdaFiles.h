// Hand-made VDA-FS files for the tests: 80-column records numbered in columns 73 to 80.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace qvxtest {

// The header, then the given record texts, then END when asked.
inline std::string vdaFile(const std::vector<std::string>& records, bool withEnd = true)
{
    std::vector<std::string> all{"VDAFS = HEADER / 1", "$$ hand-made"};
    all.insert(all.end(), records.begin(), records.end());
    if (withEnd) all.push_back("E = END");
    std::string out;
    int sequence = 0;
    for (const std::string& r : all) {
        std::string line = r;
        line.resize(72, ' ');
        char number[16];
        std::snprintf(number, sizeof number, "%8d", ++sequence);
        out += line + number + "\n";
    }
    return out;
}

} // namespace qvxtest
