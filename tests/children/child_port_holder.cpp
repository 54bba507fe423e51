// Another program holding a port: opens port N through the real serial layer,
// prints "holding <device>" (or "failed <reason>") and keeps the port until
// its standard input reaches end of file. Started as nobody by NobodysHome
// (tests/support/UnprivilegedChild.h) rather than as root, it finds the port
// in that home's runtime directory, and a device's permissions and exclusive
// use apply to it.

#include "link/AcquisitionRun.h"
#include "link/SerialComm.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    vantrel::SerialComm port;
    port.setCommPort(static_cast<std::int16_t>(QByteArray(argv[1]).toShort()));
    port.setSettings(vantrel::kLineSettings);
    if (!port.setPortOpen(true)) {
        std::printf("failed %s\n", qPrintable(port.failureReason()));
        return 1;
    }
    std::printf("holding %s\n", qPrintable(port.deviceName()));
    std::fflush(stdout);

    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    return 0;
}
