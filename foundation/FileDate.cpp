// The date and time written into the headers of exchange files.
#include "foundation/FileDate.h"

#include <cstdlib>

std::tm fileWriteTime()
{
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch)
        now = std::time_t(std::strtoll(epoch, nullptr, 10));
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}
