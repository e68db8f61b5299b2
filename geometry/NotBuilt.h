// The one way an operation that a later part of the geometry builds answers until then: it
// throws, so that nothing can take a made-up result for a real one.
#pragma once
#include <stdexcept>
#include <string>

[[noreturn]] inline void throwNotBuilt(const char* operation)
{
    throw std::logic_error(std::string(operation) + ": not built");
}
