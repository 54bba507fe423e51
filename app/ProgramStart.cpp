/*
 * Settles the command line and the process environment ahead of the QApplication. Arguments are
 * taken in order, with toolkitOption picking out those Qt will handle; a returned status, even 0,
 * ends the program. The other two functions act on the whole process: one puts a filter in front
 * of Qt's message handler, the other may set an environment variable, so it has to run before the
 * D-Bus library reads it.
 */
#include "app/ProgramStart.h"

#include "app/ExitStatus.h"
#include "app/ToolkitOptions.h"

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <string>
#include <string_view>

namespace vantrel {

namespace {

constexpr char kUsage[] = "Usage: vantrel-mixer [--help | --version] [toolkit options]\n"
                          "\n"
                          "Opens the Vantrel Mixer window: type a port number, choose a frequency and a\n"
                          "range, and press Start Vantrel to see the readings of the Vantrel IMU on that\n"
                          "serial port. Everything is chosen in the window, which takes no other options\n"
                          "but the Qt toolkit's own, such as -platform, -display and -style, which are\n"
                          "left to it. man vantrel-mixer says more.\n"
                          "\n"
                          "Options:\n"
                          "  --help     show this text\n"
                          "  --version  show the version\n"
                          "\n"
                          "Exit status:\n"
                          "  0      the windows were closed\n"
                          "  1      the connection to the display was lost\n"
                          "  2      bad arguments\n"
                          "  3      the window could not be opened: no display set, or none that answers\n"
                          "  128+N  ended by signal N: 129 SIGHUP, 130 Ctrl-C (SIGINT), 143 SIGTERM\n";

int refuse(const std::string &message)
{
    std::fprintf(stderr, "vantrel-mixer: %s\nRun vantrel-mixer --help for more.\n", message.c_str());
    return static_cast<int>(ExitStatus::BadArguments);
}

// The handler that passOver replaced; it must be set before passOver has a message to hand on.
QtMessageHandler g_previousHandler = nullptr;

void passOver(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previousHandler(type, context, message);
}

} // namespace

std::optional<int> answerCommandLine(int argc, char **argv)
{
    // The first argument that settles the matter ends the loop: with "--version -bogus" the
    // version is printed and -bogus is not looked at.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("vantrel-mixer " VANTREL_VERSION);
            return 0;
        }
        switch (toolkitOption(argument)) {
        case ToolkitOption::Flag:
            break;
        case ToolkitOption::WithValue:
            // Steps onto the value so that the loop passes it unread: after -title, even --help is
            // just a title. With -style as the last argument, i reaches argc and there is no
            // value.
            if (++i == argc)
                return refuse("missing value after '" + std::string(argument) + "'");
            break;
        case ToolkitOption::None:
            return refuse("unknown option '" + std::string(argument) + "'");
        }
    }
    return std::nullopt;
}

void passOverRuntimeDirectoryWarning()
{
    // Call once: a second call would get passOver itself back as the previous handler, and
    // passOver would then call itself without end.
    g_previousHandler = qInstallMessageHandler(passOver);
}

void useOnlyARunningSessionBus()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without the empty test, an unset directory would become a look for /bus at the root of the
    // file system.
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return; // the D-Bus library finds it there
    // An address the library takes as "no bus" without starting one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace vantrel
