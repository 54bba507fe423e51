#pragma once

// Reading the port-number field. Accepts an optional sign and one or more
// decimal digits, with blanks around them; anything else, or a number outside
// the signed 16-bit range, does not convert.

#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel {

[[nodiscard]] std::optional<std::int16_t> parsePortNumber(const QString &text);

} // namespace vantrel
