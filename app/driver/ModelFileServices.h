// The services every road that reads or writes models needs connected (readers, writers,
// conversions, tessellation, stitching, the marks B-rep copies leave): one list for the program's
// start-up and for the tests and benchmarks that run its roads in process.
#pragma once

// Idempotent: each call sets the same hooks again.
void connectModelFileServices();
