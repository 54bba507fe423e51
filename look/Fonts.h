#pragma once

// The program's two faces. The layout's boxes were sized for a small
// sans-serif face; the status line uses a fixed-pitch one.

#include <QFont>

namespace vantrel {

// Every control except the status line, and the program's other windows.
[[nodiscard]] QFont defaultFont();
// The status line: a Courier face at 9.75 points, or the nearest fixed-pitch one.
[[nodiscard]] QFont statusFont();

} // namespace vantrel
