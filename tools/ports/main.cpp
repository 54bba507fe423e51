// vantrel-ports: finds serial devices and gives them port numbers that stay
// with them. `vantrel-ports --help` describes the commands and the port rule.

#include "tools/ports/PortsCommand.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const vantrel::ports::CommandResult result =
        vantrel::ports::runPortsCommand(QCoreApplication::arguments().mid(1), vantrel::systemSerialDevices());
    std::fputs(result.errors.toLocal8Bit().constData(), stderr);
    std::fputs(result.output.toLocal8Bit().constData(), stdout);
    return static_cast<int>(result.status);
}
