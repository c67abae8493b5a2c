#pragma once

// Every policy record of configuration documents, with its read operation
// (`deserialize<Record>`), for the entity QoS records that hold them.

#include "config/types/duration.hpp"
#include "config/types/kind_policies.hpp"
#include "config/types/multi_field_policies.hpp"
#include "config/types/policy_kinds.hpp"
#include "config/types/reliability_extension.hpp"
#include "config/types/value_policies.hpp"
