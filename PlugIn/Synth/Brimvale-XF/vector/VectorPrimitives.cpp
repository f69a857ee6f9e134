#include "VectorPrimitives.h"

#include <cstring>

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

int32_t MinMaxPortable(const double* data, int32_t length, double* minOut, double* maxOut) {
  if (data == nullptr || minOut == nullptr || maxOut == nullptr) return StatusNullPointer;
  if (length <= 0) return StatusSizeError;
  double minimum = data[0];
  double maximum = data[0];
  for (int32_t i = 0; i < length; ++i) {
    const double x = data[i];
    if (x < minimum) minimum = x;
    if (x > maximum) maximum = x;
  }
  *minOut = minimum;
  *maxOut = maximum;
  return StatusOk;
}

// Each primitive is entered through a table of seven implementations chosen by a
// process-wide processor index. Nothing ever sets the index, so the portable entry is the
// one that runs; every entry must give its results to the bit.
constexpr int ImplementationCount = 7;
const int32_t processorIndex = 0;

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

constexpr auto mulConstTable = AllPortable(&MulConstPortable);
constexpr auto addConstTable = AllPortable(&AddConstPortable);
constexpr auto mulTable = AllPortable(&MulPortable);
constexpr auto minMaxTable = AllPortable(&MinMaxPortable);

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
