#pragma once
// The binary codec: writes and reads records by a format string, like printf for bytes.
//
//   >  big-endian   <  little-endian   (neither: host order)   @n  largest alignment
//   b B 1 byte   h H 2   i I 4   lN LN N bytes (lower case signed)
//   cN  N bytes copied      p  a byte run as long as the last integer field before it
//   P   (reading) a run into a caller buffer   x  one zero byte   s S  nothing
//
// Integer fields take an int when writing and a pointer to a variable of their width (or
// null) when reading; c and p take a pointer to bytes when writing; reading, p takes a
// pointer to a char* that receives a tracked, zero-terminated copy (free it with
// velmora_freeEx). Keeps no state; the only allocation is a p string on reading.
// These are the runtime codec, for formats that are not literals and as the reference of the
// typed path (VelmoraFormat.h), which every literal format of the project goes through.
#include <cstdarg>

// Bytes written, or -1: a p field without a length, with a negative one, or with a null
// pointer for a length above 0. Unbounded: prefer packBounded.
int pack(void* buf, const char* fmt, ...);
// As pack, and -1 (bytes before the failing field written) instead of writing past capacity.
int packBounded(void* buf, int capacity, const char* fmt, ...);
int vpackBounded(void* buf, int capacity, const char* fmt, va_list ap);

// Bytes consumed; -1 when the data runs short or a length is missing, negative or too long;
// 0 when a p string cannot be allocated (its pointer is then null). Strings decoded before a
// failure belong to the caller. file and line name the caller in the allocation report.
int unpackEx(const char* file, int line, const void* data, int len, const char* fmt, ...);
int vunpackEx(const char* file, int line, const void* data, int len, const char* fmt, va_list ap);

// Size of a record of fixed-size fields, padding included; -1 when a field has no fixed
// size (p, P, s, S or a count of 0).
int packLen(const char* fmt);

// 1 on a big-endian processor, else 0.
int checkCPUendian();
// The unsigned big-endian value of the first n bytes.
unsigned int getInteger(const void* data, int n);

// Literal formats go through the typed path, checked and compiled at build time:
// VELMORA_PACK(buf, capacity, ">ib", a, b) and VELMORA_UNPACK(data, len, ">ib", &a, &b).
#include "Util/VelmoraFormat.h"
// unpackEx naming the calling file and line, for a format that is not a literal.
#define VELMORA_UNPACK_RUNTIME(data, len, ...) unpackEx(VELMORA_SRC, __LINE__, (data), (len), __VA_ARGS__)
