#include "VectorPrimitives.h"

#include <cstring>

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

int32_t MulPortable(const double* factors, double* data, int32_t length) {
  if (factors == nullptr || data == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  for (int32_t i = 0; i < length; ++i) data[i] = factors[i] * data[i];
  return StatusOk;
}

}  // namespace

namespace vector_entries {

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

// Each primitive is entered through a table of seven implementations chosen by a
// process-wide processor index; every entry must give its results to the bit. Entry 0 is
// the portable code, entry 1 the SSE2 code. SSE2 is part of every x86-64 processor and the
// 32-bit build requires it (-msse2), so a build made with it selects entry 1 without a
// runtime check; a primitive without SSE2 code of its own has the portable code there.
constexpr int ImplementationCount = 7;
constexpr int PortableIndex = 0;
constexpr int Sse2Index = 1;
#if defined(__SSE2__)
const int32_t processorIndex = Sse2Index;
#else
const int32_t processorIndex = PortableIndex;
#endif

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

template <typename Function>
constexpr DispatchTable<Function> WithEntry(DispatchTable<Function> table, int index,
                                            Function entry) {
  table.entries[index] = entry;
  return table;
}

constexpr auto mulConstTable = AllPortable(&MulConstPortable);
constexpr auto addConstTable = AllPortable(&AddConstPortable);
constexpr auto mulTable = AllPortable(&MulPortable);
#if defined(__SSE2__)
constexpr auto minMaxTable =
    WithEntry(AllPortable(&vector_entries::MinMaxPortable), Sse2Index, &vector_entries::MinMaxSse2);
#else
constexpr auto minMaxTable = AllPortable(&vector_entries::MinMaxPortable);
#endif

}  // namespace

int32_t VecMulConstInPlace(double value, double* data, int32_t length) {
  return mulConstTable.entries[processorIndex](value, data, length);
}

int32_t VecAddConstInPlace(double value, double* data, int32_t length) {
  return addConstTable.entries[processorIndex](value, data, length);
}

int32_t VecMulInPlace(const double* factors, double* data, int32_t length) {
  return mulTable.entries[processorIndex](factors, data, length);
}

int32_t VecMinMax(const double* data, int32_t length, double* minOut, double* maxOut) {
  return minMaxTable.entries[processorIndex](data, length, minOut, maxOut);
}
