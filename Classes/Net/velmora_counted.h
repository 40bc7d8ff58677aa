#pragma once
// Counted lists of the game messages: a count below 1 means "no list" (a null array, nothing
// read), any other count goes through the reader's bounded list.
#include <cstddef>

#include "Util/VelmoraReader.h"

template <class T, class ReadEntry, class FreeEntry>
bool velmora_readCounted(VelmoraReader& in, long long count, size_t minWireSize, T*& out, ReadEntry readEntry,
                         FreeEntry freeEntry) {
    return in.list(count, minWireSize, out, readEntry, freeEntry, VelmoraReader::Negative::empty);
}

// Frees the entries of a counted array and the array; the pointer is left null.
template <class T, class Count, class FreeEntry>
void velmora_freeCounted(Count count, T*& array, FreeEntry freeEntry) {
    if (!array) return;
    for (long long i = 0; i < static_cast<long long>(count); ++i) freeEntry(array[i]);
    VELMORA_FREE(array);
    array = nullptr;
}
