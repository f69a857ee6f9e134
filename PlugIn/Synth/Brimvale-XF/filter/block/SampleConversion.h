#pragma once

#include <cstdint>

// How a pin's samples map to and from the block buffers' doubles. No conversion scales:
// a 16-bit sample of 1000 is 1000.0 in the buffer.
enum class SampleFormat { Double, Int32, Int16, Float, Raw64, None };

// The first of FormatDouble, FormatInt32, FormatInt16, FormatFloat, FormatRaw64 that is set;
// no other bit counts.
SampleFormat SelectSampleFormat(uint32_t formatFlags);

// Bytes a sample of the format takes in a pin; 0 for None.
int32_t SampleBytes(SampleFormat format);

// Pin samples carry no alignment promise; count <= 0 converts nothing.
void ConvertToDoubles(SampleFormat format, const void* samples, double* out, int32_t count);

// Integer formats truncate toward zero after saturating to the 32-bit range (NaN gives 0);
// 16-bit samples are the low 16 bits of that 32-bit value, so 40000.0 stores -25536.
// Floats are rounded to nearest.
void ConvertFromDoubles(SampleFormat format, const double* in, void* samples, int32_t count);

// The 32-bit integer a processed value is stored as.
int32_t SaturatingInt32(double value);
