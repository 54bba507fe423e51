#include "app/DisplayFailure.h"

#include "app/ExitStatus.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vantrel {

namespace {

// What the toolkit says, in its order, as it fails to start on X11.
constexpr QLatin1StringView kCouldNotConnect("could not connect to display");
constexpr QLatin1StringView kPluginNotLoaded("Could not load the Qt platform plugin");
constexpr QLatin1StringView kNoPlatform("This application failed to start because no Qt platform plugin");

QtMessageHandler g_previousHandler = nullptr;
// The display the toolkit could not connect to ("" for none set), once it has said so.
std::optional<QString> g_unreachableDisplay;

bool isFrom(const QMessageLogContext &context, const char *category)
{
    return context.category != nullptr && std::strcmp(context.category, category) == 0;
}

[[noreturn]] void endWithoutADisplay()
{
    if (g_unreachableDisplay->isEmpty())
        std::fputs("vantrel-mixer: no display to show the window on (DISPLAY is not set): start it in a desktop "
                   "session, or set DISPLAY to a running X server\n",
                   stderr);
    else
        std::fprintf(stderr,
                     "vantrel-mixer: cannot connect to the display %s to show the window on: check that its X "
                     "server is running and lets you in, or set DISPLAY to another\n",
                     qPrintable(*g_unreachableDisplay));
    // Nothing is open yet, and the toolkit is half made: nothing to tidy.
    std::_Exit(static_cast<int>(ExitStatus::NoDisplay));
}

void explain(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && isFrom(context, "qt.qpa.xcb") && message.startsWith(kCouldNotConnect)) {
        g_unreachableDisplay = message.mid(kCouldNotConnect.size()).trimmed();
        return;
    }
    if (g_unreachableDisplay && isFrom(context, "qt.qpa.plugin") && message.startsWith(kPluginNotLoaded))
        return; // for want of the display
    if (type == QtFatalMsg && message.startsWith(kNoPlatform)) {
        if (g_unreachableDisplay)
            endWithoutADisplay();
        g_previousHandler(type, context, message);
        std::_Exit(static_cast<int>(ExitStatus::NoDisplay));
    }
    g_previousHandler(type, context, message);
}

} // namespace

void explainAMissingDisplay()
{
    g_previousHandler = qInstallMessageHandler(explain);
}

} // namespace vantrel
