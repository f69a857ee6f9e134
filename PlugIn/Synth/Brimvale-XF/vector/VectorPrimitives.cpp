#include "VectorPrimitives.h"

#include <cstring>

#include "ProcessorIndex.h"
#include "VectorImplementations.h"

namespace {

int32_t MulConstPortable(double value, double* data, int32_t length) {
  if (data == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  if (value == 1.0) return StatusOk;
  if (value == 0.0) {
    std::memset(data, 0, static_cast<std::size_t>(length) * sizeof(double));
    return StatusOk;
  }
  for (int32_t i = 0; i < length; ++i) data[i] = data[i] * value;
  return StatusOk;
}

int32_t AddConstPortable(double value, double* data, int32_t length) {
  if (data == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  if (value == 0.0) return StatusOk;
  for (int32_t i = 0; i < length; ++i) data[i] = data[i] + value;
  return StatusOk;
}

}  // namespace

namespace vector_entries {

int32_t MulPortable(const double* factors, double* data, int32_t length) {
  if (factors == nullptr || data == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  for (int32_t i = 0; i < length; ++i) data[i] = factors[i] * data[i];
  return StatusOk;
}

// The running minimum and maximum of four interleaved streams, which overlap instead of
// forming one chain of comparisons, give the same values as the single sequential pass:
// every stream starts from data[0] and skips NaN the same way, and two elements that
// compare equal have the same bits unless they are zeros of opposite sign. For zeros the
// sequential pass keeps the first one it meets, so a zero result takes the sign of the
// first zero in the array.
void MinMaxFromStreams(const double* data, int32_t length, int32_t done, double (&lo)[4],
                       double (&hi)[4], double* minOut, double* maxOut) {
  for (int32_t i = done; i < length; ++i) {
    const double x = data[i];
    lo[0] = x < lo[0] ? x : lo[0];
    hi[0] = x > hi[0] ? x : hi[0];
  }
  double minimum = lo[0];
  double maximum = hi[0];
  for (int lane = 1; lane < 4; ++lane) {
    if (lo[lane] < minimum) minimum = lo[lane];
    if (hi[lane] > maximum) maximum = hi[lane];
  }
  if (minimum == 0.0 || maximum == 0.0) {
    double firstZero = 0.0;
    for (int32_t j = 0; j < length; ++j) {
      if (data[j] == 0.0) {
        firstZero = data[j];
        break;
      }
    }
    if (minimum == 0.0) minimum = firstZero;
    if (maximum == 0.0) maximum = firstZero;
  }
  *minOut = minimum;
  *maxOut = maximum;
}

// Eight bytes at a time: a loop the compiler could turn back into a memcpy call would not do.
int32_t CopyPortable(const void* from, void* to, int32_t length) {
  if (from == nullptr || to == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  const auto* in = static_cast<const unsigned char*>(from);
  auto* out = static_cast<unsigned char*>(to);
  for (int32_t i = 0; i < length; ++i) {
    uint64_t bits;
    std::memcpy(&bits, in + 8 * static_cast<std::size_t>(i), sizeof bits);
    // An empty asm statement that takes the value: the copy stays one element at a time.
    asm("" : "+r"(bits));
    std::memcpy(out + 8 * static_cast<std::size_t>(i), &bits, sizeof bits);
  }
  return StatusOk;
}

int32_t MinMaxPortable(const double* data, int32_t length, double* minOut, double* maxOut) {
  if (data == nullptr || minOut == nullptr || maxOut == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  double lo[4] = {data[0], data[0], data[0], data[0]};
  double hi[4] = {data[0], data[0], data[0], data[0]};
  int32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      const double x = data[i + lane];
      lo[lane] = x < lo[lane] ? x : lo[lane];
      hi[lane] = x > hi[lane] ? x : hi[lane];
    }
  }
  MinMaxFromStreams(data, length, i, lo, hi, minOut, maxOut);
  return StatusOk;
}

}  // namespace vector_entries

namespace {

// Each primitive is entered through a table of seven implementations chosen by the
// process-wide processor index (ProcessorIndex.h); every entry must give its results to the
// bit. Entry 0 is the portable code; a primitive's SSE2 code fills entry 1 and every higher
// entry that has no code of its own.
constexpr int ImplementationCount = ProcessorEntryCount;

template <typename Function>
struct DispatchTable {
  Function entries[ImplementationCount];
};

template <typename Function>
constexpr DispatchTable<Function> AllPortable(Function portable) {
  DispatchTable<Function> table{};
  for (Function& entry : table.entries) entry = portable;
  return table;
}

// The table with entry `from` and every entry above it replaced.
template <typename Function>
constexpr DispatchTable<Function> WithEntriesFrom(DispatchTable<Function> table, int from,
                                                  Function entry) {
  for (int index = from; index < ImplementationCount; ++index) table.entries[index] = entry;
  return table;
}

constexpr auto mulConstTable = AllPortable(&MulConstPortable);
constexpr auto addConstTable = AllPortable(&AddConstPortable);
#if defined(__SSE2__)
constexpr auto mulTable = WithEntriesFrom(AllPortable(&vector_entries::MulPortable), ProcessorAvx2,
                                          &vector_entries::MulAvx2);
#else
constexpr auto mulTable = AllPortable(&vector_entries::MulPortable);
#endif
#if defined(__SSE2__)
constexpr auto copyTable =
    WithEntriesFrom(WithEntriesFrom(AllPortable(&vector_entries::CopyPortable), ProcessorSse2,
                                    &vector_entries::CopySse2),
                    ProcessorAvx2, &vector_entries::CopyAvx2);
#else
constexpr auto copyTable = AllPortable(&vector_entries::CopyPortable);
#endif
#if defined(__SSE2__)
constexpr auto minMaxTable = WithEntriesFrom(AllPortable(&vector_entries::MinMaxPortable),
                                             ProcessorSse2, &vector_entries::MinMaxSse2);
#else
constexpr auto minMaxTable = AllPortable(&vector_entries::MinMaxPortable);
#endif

}  // namespace

int32_t VecMulConstInPlace(double value, double* data, int32_t length) {
  return mulConstTable.entries[ProcessorIndex()](value, data, length);
}

int32_t VecAddConstInPlace(double value, double* data, int32_t length) {
  return addConstTable.entries[ProcessorIndex()](value, data, length);
}

int32_t VecMulInPlace(const double* factors, double* data, int32_t length) {
  return mulTable.entries[ProcessorIndex()](factors, data, length);
}

int32_t VecCopy(const void* from, void* to, int32_t length) {
  return copyTable.entries[ProcessorIndex()](from, to, length);
}

int32_t VecMinMax(const double* data, int32_t length, double* minOut, double* maxOut) {
  return minMaxTable.entries[ProcessorIndex()](data, length, minOut, maxOut);
}
