/*
 * Composes the messages a user reads about a port. The reason functions return a clause without
 * its full stop; the two message functions set such a clause after the port number, add the stop
 * and append the advice.
 */
#include "link/ports/PortProblems.h"

namespace vantrel {

namespace {

QString withAdvice(const QString &headline, const PortProblem &problem)
{
    // Without advice this is the headline alone, with no newline after it.
    return (QStringList{headline} + problem.advice).join(u'\n');
}

} // namespace

QString cannotOpenMessage(int port, const PortProblem &problem)
{
    // The reason is filled in last, so a %1 inside it stays as written.
    return withAdvice(QStringLiteral("Cannot open port %1: %2.").arg(port).arg(problem.reason), problem);
}

QString lostMessage(int port, const PortProblem &problem)
{
    return withAdvice(QStringLiteral("Lost the connection to the unit on port %1: %2.").arg(port).arg(problem.reason),
                      problem);
}

QString numberBelowOneReason(int port)
{
    return QStringLiteral("port %1 does not exist: port numbers start at 1").arg(port);
}

QString invalidLineSettingsReason(const QString &settings)
{
    return QStringLiteral("the line settings \"%1\" are not valid").arg(settings);
}

QString changedWhileOpeningReason(int port)
{
    return QStringLiteral("port %1 changed while it was being opened; try again").arg(port);
}

QString flowControlRefusedReason(const QString &device, const QString &why)
{
    // One arg call fills both places, so a percent sign and digit in the device name is not taken
    // for a marker.
    return QStringLiteral("cannot set XON/XOFF flow control on %1: %2").arg(device, why);
}

QString openErrorReason(const QString &device, const QString &error)
{
    return QStringLiteral("cannot open %1: %2").arg(device, error);
}

QString disconnectedReason(const QString &device)
{
    return QStringLiteral("%1 was disconnected or failed").arg(device);
}

} // namespace vantrel
