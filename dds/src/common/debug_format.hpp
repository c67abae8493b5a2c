#pragma once

#include <string>
#include <string_view>

namespace zorvane::common {

// The text as a quoted string literal with escapes: \" \\ \n \r \t \0, other control
// characters as \u{hex}. Used by the diagnostic forms of values that carry text.
std::string quoted_literal(std::string_view text);

// One character (a Unicode scalar value) as a character literal in single quotes, with the
// escapes of `quoted_literal` except that \' is escaped and " is not.
std::string quoted_char_literal(char32_t c);

}  // namespace zorvane::common
