#pragma once

#include <cstdint>
#include <string>

#include "infrastructure/flag_set.hpp"

namespace zorvane::infrastructure {

// The state bits that readers attach to samples and take as selection masks. The any-state
// values cover sixteen bits, more than the defined ones.

struct InstanceStateKind : FlagSet<InstanceStateKind> {
  using FlagSet::FlagSet;

  static const InstanceStateKind ALIVE_INSTANCE_STATE;
  static const InstanceStateKind NOT_ALIVE_DISPOSED_INSTANCE_STATE;
  static const InstanceStateKind NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
  static const InstanceStateKind ANY_INSTANCE_STATE;
  // The union of the two not-alive bits.
  static const InstanceStateKind NOT_ALIVE_INSTANCE_STATE;
};

inline constexpr InstanceStateKind InstanceStateKind::ALIVE_INSTANCE_STATE{0x1};
inline constexpr InstanceStateKind InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE{0x2};
inline constexpr InstanceStateKind InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE{0x4};
inline constexpr InstanceStateKind InstanceStateKind::ANY_INSTANCE_STATE{0xffff};
inline constexpr InstanceStateKind InstanceStateKind::NOT_ALIVE_INSTANCE_STATE{0x6};

struct SampleStateKind : FlagSet<SampleStateKind> {
  using FlagSet::FlagSet;

  static const SampleStateKind READ_SAMPLE_STATE;
  static const SampleStateKind NOT_READ_SAMPLE_STATE;
  static const SampleStateKind ANY_SAMPLE_STATE;
};

inline constexpr SampleStateKind SampleStateKind::READ_SAMPLE_STATE{0x1};
inline constexpr SampleStateKind SampleStateKind::NOT_READ_SAMPLE_STATE{0x2};
inline constexpr SampleStateKind SampleStateKind::ANY_SAMPLE_STATE{0xffff};

struct ViewStateKind : FlagSet<ViewStateKind> {
  using FlagSet::FlagSet;

  static const ViewStateKind NEW_VIEW_STATE;
  static const ViewStateKind NOT_NEW_VIEW_STATE;
  static const ViewStateKind ANY_VIEW_STATE;
};

inline constexpr ViewStateKind ViewStateKind::NEW_VIEW_STATE{0x1};
inline constexpr ViewStateKind ViewStateKind::NOT_NEW_VIEW_STATE{0x2};
inline constexpr ViewStateKind ViewStateKind::ANY_VIEW_STATE{0xffff};

// Diagnostic forms: the type name and, in parentheses, `flags_text` over the names in the
// order above ("InstanceStateKind(NOT_ALIVE_DISPOSED_INSTANCE_STATE |
// NOT_ALIVE_NO_WRITERS_INSTANCE_STATE)", "SampleStateKind(0x0)").
std::string debug_string(InstanceStateKind kind);
std::string debug_string(SampleStateKind kind);
std::string debug_string(ViewStateKind kind);

}  // namespace zorvane::infrastructure
