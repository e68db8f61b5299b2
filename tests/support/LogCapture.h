// Sends the program-wide message log into a string for the length of one test.
#pragma once
#include <sstream>
#include <string>

#include "foundation/SpTmsgLOG.h"

namespace qvxtest {

class LogToString {
public:
    LogToString() : saved(msgLog) { msgLog = SpTmsgLOG(&text); }
    ~LogToString() { msgLog = saved; }
    LogToString(const LogToString&) = delete;
    LogToString& operator=(const LogToString&) = delete;
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    SpTmsgLOG saved;
};

} // namespace qvxtest
