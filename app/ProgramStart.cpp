/*
 * Answers the command line with plain C strings and stdio, which need no application object, then
 * adjusts the process for the toolkit. The message filter keeps the handler it displaced and hands
 * on whatever it does not drop. The bus choice is made through the environment, so it has to come
 * before anything in the process first connects to D-Bus.
 */
#include "app/ProgramStart.h"

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace vantrel {

namespace {

constexpr char kUsage[] = "Usage: vantrel-mixer [--help | --version]\n"
                          "\n"
                          "Opens the Vantrel Mixer window: type a port number, choose a frequency and a\n"
                          "range, and press Start Vantrel to see the readings of the Vantrel IMU on that\n"
                          "serial port. Everything is chosen in the window, which takes no other options\n"
                          "(the Qt toolkit's own, such as -platform, are left to it). man vantrel-mixer\n"
                          "says more.\n"
                          "\n"
                          "Options:\n"
                          "  --help     show this text\n"
                          "  --version  show the version\n"
                          "\n"
                          "Exit status:\n"
                          "  0      the windows were closed\n"
                          "  1      the connection to the display was lost\n"
                          "  128+N  ended by signal N: 129 SIGHUP, 130 Ctrl-C (SIGINT), 143 SIGTERM\n";

QtMessageHandler g_previousHandler = nullptr;

void passOver(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Both the type and the start of the text must match; what follows that start may vary.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previousHandler(type, context, message);
}

} // namespace

std::optional<int> answerCommandLine(int argc, char **argv)
{
    // The first match decides: "--version --help" prints the version only. Arguments not known
    // here are skipped, so "-platform offscreen --help" still prints the help.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("vantrel-mixer " VANTREL_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

void passOverRuntimeDirectoryWarning()
{
    // Install once: a second call would store passOver as its own previous handler, and it would
    // then call itself without end.
    g_previousHandler = qInstallMessageHandler(passOver);
}

void useOnlyARunningSessionBus()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Unset and empty both read as empty here; without that test the path looked for would be
    // "/bus".
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return; // the D-Bus library finds it there
    // An address the library takes as "no bus" without starting one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace vantrel
