#pragma once

// Runs the real simulated unit (vantrel-sim) for a test: serves a port in the
// test's private port directory, records what it sends and receives, and is
// stopped when the fixture goes. The waits keep the Qt event loop running, so
// a window under test stays live while a test waits on the unit.
//
// Create a PrivateUserDirs first: the unit registers its port there.

#include "link/Protocol.h"
#include "tests/support/Waiting.h"
#include "tools/sim/RecordFormat.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::test {

class SimulatedUnit {
public:
    // Starts the unit on `port` with --record into a temporary file and
    // --exit-on-stdin-eof (so it ends with the test process however that
    // ends), plus `extraArguments`, and waits for its ready line.
    explicit SimulatedUnit(const QStringList &extraArguments = {}, int port = 2);
    ~SimulatedUnit(); // stops the unit
    SimulatedUnit(const SimulatedUnit &) = delete;
    SimulatedUnit &operator=(const SimulatedUnit &) = delete;

    // Whether it printed its ready line; if not, errorOutput() says why.
    [[nodiscard]] bool isReady() const { return !m_device.isEmpty(); }
    [[nodiscard]] QString device() const { return m_device; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }
    [[nodiscard]] QString errorOutput();

    // SIGTERM, then waits; true if it ended with status 0.
    bool stop();
    // Waits for it to end by itself; true if it ended with status 0.
    bool waitForExit(std::chrono::milliseconds timeout = kHangGuard);
    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    void closeStandardInput() { m_process.closeWriteChannel(); }

    // What its record says so far.
    [[nodiscard]] std::vector<Readings> framesSent() const;
    [[nodiscard]] QByteArray commandsReceived() const;
    [[nodiscard]] QStringList recordLines() const;
    // The same lines read; a line of no known form is left out.
    [[nodiscard]] std::vector<sim::recordline::Entry> recordEntries() const;

    // Until at least n intact frames have been sent.
    bool waitForFramesSent(std::size_t n, std::chrono::milliseconds timeout = kHangGuard);
    // Until `byte` has been received `times` times in all.
    bool waitForCommand(std::uint8_t byte, Times times = Times{1}, std::chrono::milliseconds timeout = kHangGuard);

    // What the unit received before kMarker: opens the unit's port as
    // another program would (so the host under test must have let it go),
    // sends the marker and waits until the unit has recorded it. Empty if the
    // port would not open or the marker never came.
    [[nodiscard]] std::optional<QByteArray> commandsBeforeMarker();

private:
    void waitForReadyLine();
    bool endedCleanly() const;
    void readRecord() const;

    int m_port = 2;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
    QString m_device;

    // The record, parsed as far as it has been read.
    mutable qint64 m_recordRead = 0;
    mutable QByteArray m_partialLine;
    mutable QStringList m_lines;
    mutable std::vector<sim::recordline::Entry> m_entries;
    mutable std::vector<Readings> m_frames;
    mutable QByteArray m_commands;
};

} // namespace vantrel::test
