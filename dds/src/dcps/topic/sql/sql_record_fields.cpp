#include "dcps/topic/sql/sql_record_fields.hpp"

namespace zorvane::dcps::topic::sql {

}  // namespace zorvane::dcps::topic::sql
