// A program that serves a port: registers port N for DEVICE through the real
// registration (as vantrel-sim does), prints "registered <entry>" (or
// "refused <reason>") and keeps it until its standard input reaches end of
// file or it is killed, which leaves a stale entry behind.

#include "link/ports/PortRegistration.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT DEVICE\n", argv[0]);
        return 2;
    }
    try {
        const vantrel::PortRegistration registration(QByteArray(argv[1]).toInt(), QFile::decodeName(argv[2]),
                                                     QStringLiteral("child_port_registrant"));
        std::printf("registered %s\n", QFile::encodeName(registration.entryPath()).constData());
        std::fflush(stdout);
        char ignored[64];
        while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
        }
    } catch (const std::exception &error) {
        std::printf("refused %s\n", error.what());
        return 1;
    }
    return 0;
}
