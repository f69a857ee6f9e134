#include "PropertyTable.h"

#include <cstddef>

namespace {

// Each property names the field its kind stores, and no field belongs to two properties (a
// value and its range share their parameter's): a property added with another's field, or
// with none, does not build.
consteval bool EachPropertyOwnsItsField() {
  for (std::size_t i = 0; i < PropertyCount; ++i) {
    const PropertyDescriptor& a = PropertyDescriptors[i];
    const bool ranged = a.kind == PropertyKind::Value || a.kind == PropertyKind::Range;
    const bool integer = a.kind == PropertyKind::Switch || a.kind == PropertyKind::Order;
    if ((a.integer != nullptr) != integer ||
        (a.unit != nullptr) != (a.kind == PropertyKind::Unit)) {
      return false;
    }
    // Read through the row's RangedProperty (a missing one is no constant either).
    // Properties are told apart by id: comparing addresses is no constant expression in a
    // sanitizer build.
    if (ranged && a.ranged->field == nullptr) return false;
    for (std::size_t j = i + 1; j < PropertyCount; ++j) {
      const PropertyDescriptor& b = PropertyDescriptors[j];
      if (a.integer != nullptr && a.integer == b.integer) return false;
      if (a.unit != nullptr && a.unit == b.unit) return false;
      const bool bRanged = b.kind == PropertyKind::Value || b.kind == PropertyKind::Range;
      if (ranged && bRanged && a.ranged->valueId != b.ranged->valueId &&
          (a.ranged->field == b.ranged->field ||
           (a.ranged->linear != nullptr && a.ranged->linear == b.ranged->linear))) {
        return false;
      }
    }
  }
  return true;
}
static_assert(EachPropertyOwnsItsField());

}  // namespace

const PropertyDescriptor* FindProperty(int32_t id) {
  for (const PropertyDescriptor& descriptor : PropertyDescriptors) {
    if (descriptor.id == id) return &descriptor;
  }
  return nullptr;
}
