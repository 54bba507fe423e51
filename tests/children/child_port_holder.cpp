// Another program holding a port: opens port N through the real serial layer,
// prints "holding <device>" (or "failed <reason>") and keeps the port until
// its standard input reaches end of file. Given a runtime directory (prepared
// for uid 65534), it first gives up root for good and finds the port there,
// so that a device's permissions and exclusive use apply to it.

#include "link/AcquisitionRun.h"
#include "link/SerialComm.h"
#include "tests/support/UnprivilegedChild.h"

#include <QCoreApplication>

#include <cstdio>
#include <grp.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s PORT [RUNTIME_DIR]\n", argv[0]);
        return 2;
    }
    if (argc == 3) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(vantrel::test::kNobody) != 0 ||
            ::setuid(vantrel::test::kNobody) != 0) {
            std::perror("dropping privileges");
            return 3;
        }
        qputenv("XDG_RUNTIME_DIR", argv[2]);
    }
    QCoreApplication app(argc, argv);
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
