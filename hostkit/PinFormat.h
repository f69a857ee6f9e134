#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hostkit {

// The sample type a host streams through the module's pins.
enum class PinFormat { Double, Float, Int32, Int16 };

// The format bits of a pin record of this sample type.
uint32_t FormatFlags(PinFormat format);
// Bytes of one sample.
std::size_t SampleBytes(PinFormat format);
// "double", "float", "int32", "int16", and back (empty for any other name).
const char* PinFormatName(PinFormat format);
std::optional<PinFormat> PinFormatNamed(std::string_view name);

// The value the module reads from a pin of this type for a host value: the nearest float,
// or the integer rounded to nearest and saturated at the type's ends (NaN gives 0, as an
// integer has no NaN). Doubles pass as they are.
double PinValue(PinFormat format, double value);

// The value a pin of this type holds when the module stores `value` into it: the nearest
// float; for integers the value truncated toward zero and saturated to 32 bits (NaN as 0),
// of which a 16-bit pin keeps the low 16 bits. For a host that lets the module write doubles
// and wants what the stream's type would have held.
double StoredPinValue(PinFormat format, double value);

// Stores count host values into a pin of this type, each as PinValue gives it.
void EncodePin(PinFormat format, const double* values, void* pin, std::size_t count);
// Reads count samples of a pin of this type into doubles, exactly.
void DecodePin(PinFormat format, const void* pin, double* values, std::size_t count);

}  // namespace hostkit
