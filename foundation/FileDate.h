// The date and time written into the headers of exchange files.
#pragma once
#include <ctime>

// Local time now, or the time SOURCE_DATE_EPOCH gives, so that files can be made reproducibly.
std::tm fileWriteTime();
