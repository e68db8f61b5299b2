// The services the program connects at start-up for reading and writing models, for tests and
// benchmarks that run the batch road or the window's operations in process.
#pragma once
#include "app/driver/ModelFileServices.h"

namespace qvxtest {

// Idempotent: each call sets the same hooks again.
inline void connectBatchRoad()
{
    connectModelFileServices();
}

} // namespace qvxtest
