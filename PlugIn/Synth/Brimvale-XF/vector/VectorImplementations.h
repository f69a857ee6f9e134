#pragma once

#include <cstdint>

// The implementations behind the primitives' dispatch tables, each with the contract of its
// primitive in VectorPrimitives.h, named here so that tests can run every entry against the
// plain sequential loop.
namespace vector_entries {

int32_t CopyPortable(const void* from, void* to, int32_t length);
#if defined(__SSE2__)
int32_t CopySse2(const void* from, void* to, int32_t length);
// Only to be called when ProcessorIndex() >= ProcessorAvx2.
int32_t CopyAvx2(const void* from, void* to, int32_t length);
#endif

int32_t MulPortable(const double* factors, double* data, int32_t length);
#if defined(__SSE2__)
// Only to be called when ProcessorIndex() >= ProcessorAvx2.
int32_t MulAvx2(const double* factors, double* data, int32_t length);
#endif

int32_t MinMaxPortable(const double* data, int32_t length, double* minOut, double* maxOut);
#if defined(__SSE2__)
int32_t MinMaxSse2(const double* data, int32_t length, double* minOut, double* maxOut);
#endif

// The minimum and maximum of data from the running minima and maxima of four interleaved
// streams, each started from data[0], that have taken in the elements before index done:
// the rest go into stream 0. The result of the single sequential pass, zeros included
// (see MinMaxPortable).
void MinMaxFromStreams(const double* data, int32_t length, int32_t done, double (&lo)[4],
                       double (&hi)[4], double* minOut, double* maxOut);

}  // namespace vector_entries
