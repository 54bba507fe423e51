/*
 * Sorts one argument by exact, case-sensitive lookup of its name in fixed tables. The answer tells
 * the caller whether the next argument belongs to this one, so a name in the wrong table would
 * make it swallow or refuse that argument.
 */
#include "app/ToolkitOptions.h"

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

// Qt 6's, as it takes them off the command line.
constexpr std::array<std::string_view, 11> kWithValue{
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet"};
// X11's own, which the toolkit passes over on other platforms.
constexpr std::array<std::string_view, 6> kX11WithValue{"display", "geometry", "title", "icon", "name", "visual"};
constexpr std::array<std::string_view, 5> kFlags{"reverse", "widgetcount", "testability", "nograb", "dograb"};
// Those also taken as -name=value.
constexpr std::array<std::string_view, 3> kWithValueAfterEquals{"style", "stylesheet", "qmljsdebugger"};

template <std::size_t N>
bool isIn(const std::array<std::string_view, N> &names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

ToolkitOption toolkitOption(std::string_view argument)
{
    // Drops one dash at most: --style is looked up as style, but ---style keeps a dash in its name
    // and matches nothing.
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    if (!argument.starts_with('-'))
        return ToolkitOption::None;
    const std::string_view name = argument.substr(1);
    if (isIn(kWithValue, name) || isIn(kX11WithValue, name))
        return ToolkitOption::WithValue;
    if (isIn(kFlags, name))
        return ToolkitOption::Flag;
    // For -style=fusion the part before the sign, style, is looked up; the value is already
    // inside, hence Flag. -platform=xcb comes out as None.
    const std::size_t equals = name.find('=');
    if (equals != std::string_view::npos && isIn(kWithValueAfterEquals, name.substr(0, equals)))
        return ToolkitOption::Flag;
    return ToolkitOption::None;
}

} // namespace vantrel
