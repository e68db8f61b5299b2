// Repeat Last Operation's vocabulary: a new operation of the class that a title id names. Each
// family of operations registers its rows; an id nobody registered makes nothing.
#pragma once
#include <cstdint>

class SpToper;

using SpToperCREATOR = SpToper* (*)();

void registerOperationForId(int32_t titleId, SpToperCREATOR creator);
// The creator of an operation class whose constructor takes no argument.
template <class T>
SpToper* newOperation()
{
    return new T();
}
// A new, unstarted operation (the caller owns it), or null for an unknown id.
SpToper* createOperationForId(int32_t titleId);
