#pragma once

// The toolkit's own command-line options, which it takes off the command
// line as the application starts: the window passes these on and refuses
// any other.

#include <string_view>

namespace vantrel {

enum class ToolkitOption {
    None,      // not one of the toolkit's
    Flag,      // stands alone: -reverse, -style=fusion
    WithValue, // takes the next argument: -style fusion
};

// What `argument` is to the toolkit, which takes each option with one dash
// or two (-style, --style).
[[nodiscard]] ToolkitOption toolkitOption(std::string_view argument);

} // namespace vantrel
