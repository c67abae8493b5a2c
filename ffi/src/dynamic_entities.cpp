// Dynamic-type topics, writers and readers of the C API, and the type support handle they share.

#include "dynamic_cells.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;

extern "C" {

// The handle's reference only: whatever else uses the type support keeps it.
void zorvane_dynamic_type_support_destroy(ZorvaneDynamicTypeSupport* type_support) {
  if (auto* cell = open<DynamicTypeSupportCell>(type_support)) free_cell(cell);
}

}  // extern "C"
