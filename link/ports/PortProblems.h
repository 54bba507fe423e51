#pragma once

// Why a port could not be opened or was lost, in the words every program
// uses: the window shows these messages, vantrel-capture prints them and
// vantrel-ports explains a port with the same reasons. Finding out which
// reason holds is link/ports/PortDiagnosis and the serial layer; saying it is here.

#include <QString>
#include <QStringList>

namespace vantrel {

struct PortProblem {
    QString reason;     // a sentence without its full stop: "permission denied for /dev/ttyUSB0"
    QStringList advice; // a few lines saying what the user can do about it, if anything
};

// "Cannot open port 3: <reason>." and the advice, a line each.
[[nodiscard]] QString cannotOpenMessage(int port, const PortProblem &problem);
// "Lost the connection to the unit on port 3: <reason>." and the advice, a line each.
[[nodiscard]] QString lostMessage(int port, const PortProblem &problem);

// The serial layer's own reasons, for what only opening the port finds.
[[nodiscard]] QString numberBelowOneReason(int port);
[[nodiscard]] QString invalidLineSettingsReason(const QString &settings);
[[nodiscard]] QString changedWhileOpeningReason(int port);
[[nodiscard]] QString flowControlRefusedReason(const QString &device, const QString &why);
[[nodiscard]] QString openErrorReason(const QString &device, const QString &error);
[[nodiscard]] QString disconnectedReason(const QString &device);

} // namespace vantrel
