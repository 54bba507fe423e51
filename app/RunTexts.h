#pragma once

// What the main window says about a run: its status line as the run goes,
// and the message that ends a run on Stop. Why a port could not be opened or
// was lost is worded in link/ports/PortProblems, the same in every program.

#include <QString>

namespace vantrel {

inline const QString kStatusConnecting = QStringLiteral("Please wait : Connecting to remote IMU");
inline const QString kStatusReceiving = QStringLiteral("Receiving data!");
inline const QString kStatusIdling = QStringLiteral("Unit Idling...");
inline const QString kStatusNotConnected = QStringLiteral("Unit not connected");
inline const QString kMessageStopped = QStringLiteral("Unit Stopped");
// The last line of the message that the unit was lost: what to do next.
inline const QString kLostNextStep =
    QStringLiteral("Check that the unit is plugged in and switched on, then press Start Vantrel to connect again.");
// How long a run may hear nothing before the status line's details say so.
inline constexpr qint64 kSilenceNotedAfterMs = 3000;

} // namespace vantrel
