#include "dcps/topic/sql/sql_record_fields.hpp"

namespace zorvane::dcps::topic::sql {

tl::unexpected<infrastructure::DdsError> sql_octet_list_error() {
  return infrastructure::fail_with("Vec<u8> field type not supported in SQL queries");
}

}  // namespace zorvane::dcps::topic::sql
