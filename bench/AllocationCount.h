// The benchmark executable counts every allocation through its own operator new.
#pragma once

// Allocations made so far by the whole program.
long countedAllocations();
