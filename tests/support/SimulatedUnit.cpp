/*
 * Runs the simulator as a child process, takes its device name from the first line it prints, and
 * from then on follows it through the record file it writes. The record getters and the waits for
 * frames and commands go through readRecord(), which parses only what was added since the last
 * call, so they can poll it freely and the parsed lists only grow. A failed start leaves m_device
 * empty, which is what isReady() tests.
 */
#include "tests/support/SimulatedUnit.h"

#include "link/AcquisitionRun.h"
#include "link/SerialComm.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace vantrel::test {

namespace {

constexpr char kReadyPrefix[] = "vantrel-sim: serving port ";

QString simPath()
{
    return QStringLiteral(VANTREL_SIM_PATH);
}

} // namespace

SimulatedUnit::SimulatedUnit(const QStringList &extraArguments, int port) : m_port(port)
{
    // Connected before start(), so that the ready line is collected however soon it comes.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_standardOutput += m_process.readAllStandardOutput(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_standardError += m_process.readAllStandardError(); });

    QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--record"),
                          m_dir.filePath(QStringLiteral("record.txt")), QStringLiteral("--exit-on-stdin-eof")};
    arguments += extraArguments;
    m_process.start(simPath(), arguments);
    if (!m_process.waitForStarted(static_cast<int>(kHangGuard.count()))) {
        m_standardError += "cannot start " + QFile::encodeName(simPath()) + ": " + m_process.errorString().toUtf8();
        return;
    }
    waitForReadyLine();
}

SimulatedUnit::~SimulatedUnit()
{
    stop();
}

void SimulatedUnit::waitForReadyLine()
{
    auto readyLine = [this] {
        const qsizetype end = m_standardOutput.indexOf('\n');
        return end < 0 ? QByteArray() : m_standardOutput.left(end);
    };
    // A unit that exits early ends the wait too, so a failed start does not cost the whole
    // timeout.
    if (!waitUntil([&] { return !readyLine().isEmpty() || !isRunning(); }))
        return;
    const QByteArray line = readyLine();
    // In "vantrel-sim: serving port 2 on /dev/pts/4", " on " is found at 27, and mid(31) leaves
    // "/dev/pts/4".
    const qsizetype on = line.indexOf(" on ");
    if (line.startsWith(kReadyPrefix) && on >= 0)
        m_device = QString::fromLocal8Bit(line.mid(on + 4));
}

QString SimulatedUnit::errorOutput()
{
    // Fetches what the signal has not delivered yet, so the text is complete without a pass of the
    // event loop.
    m_standardError += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_standardError);
}

bool SimulatedUnit::endedCleanly() const
{
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool SimulatedUnit::stop()
{
    if (!isRunning())
        return endedCleanly();
    m_process.terminate();
    if (waitForExit())
        return true;
    // waitForExit() also fails for a unit that ended with another status; only one that outlasted
    // the wait is killed. The result is false either way.
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(static_cast<int>(kHangGuard.count()));
    }
    return false;
}

bool SimulatedUnit::waitForExit(std::chrono::milliseconds timeout)
{
    return waitUntil([this] { return !isRunning(); }, timeout) && endedCleanly();
}

// Const because the getters are: the parsing state is a mutable cache of the file. When the file
// cannot be opened, what was parsed before stands.
void SimulatedUnit::readRecord() const
{
    QFile file(m_dir.filePath(QStringLiteral("record.txt")));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_recordRead))
        return;
    const QByteArray fresh = file.readAll();
    m_recordRead += fresh.size();
    m_partialLine += fresh;

    // A read can end in the middle of a line. From "ab\ncd" the line "ab" is parsed and "cd" stays
    // in m_partialLine until its newline comes, so no line is parsed half written.
    const qsizetype lastNewline = m_partialLine.lastIndexOf('\n');
    if (lastNewline < 0)
        return;
    const QList<QByteArray> lines = m_partialLine.left(lastNewline).split('\n');
    m_partialLine.remove(0, lastNewline + 1);

    for (const QByteArray &line : lines) {
        m_lines << QString::fromLatin1(line);
        std::optional<sim::recordline::Entry> entry = sim::recordline::parse(line.toStdString());
        if (!entry)
            continue;
        if (entry->kind == sim::recordline::Entry::Kind::Command)
            m_commands.append(static_cast<char>(entry->byte));
        else if (entry->kind == sim::recordline::Entry::Kind::Frame)
            m_frames.push_back(entry->readings);
        // Moved last, since the branches above still read the entry.
        m_entries.push_back(std::move(*entry));
    }
}

std::vector<Readings> SimulatedUnit::framesSent() const
{
    readRecord();
    return m_frames;
}

QByteArray SimulatedUnit::commandsReceived() const
{
    readRecord();
    return m_commands;
}

QStringList SimulatedUnit::recordLines() const
{
    readRecord();
    return m_lines;
}

std::vector<sim::recordline::Entry> SimulatedUnit::recordEntries() const
{
    readRecord();
    return m_entries;
}

bool SimulatedUnit::waitForFramesSent(std::size_t n, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            readRecord();
            return m_frames.size() >= n;
        },
        timeout);
}

bool SimulatedUnit::waitForCommand(std::uint8_t byte, Times times, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            readRecord();
            // Counts over the whole record, not from the moment of the call. The byte is cast to
            // char as when it was stored, so that values above 0x7F match where char is signed.
            return static_cast<std::size_t>(
                       std::count(m_commands.cbegin(), m_commands.cend(), static_cast<char>(byte))) >= times.count;
        },
        timeout);
}

std::optional<QByteArray> SimulatedUnit::commandsBeforeMarker()
{
    // Counted before sending, so that a marker from an earlier call cannot end the wait: with one
    // already recorded, it waits for two.
    const auto markersSoFar = static_cast<std::size_t>(commandsReceived().count(static_cast<char>(kMarker)));
    SerialComm line;
    line.setCommPort(static_cast<std::int16_t>(m_port));
    line.setSettings(kLineSettings);
    if (!line.setPortOpen(true) || !line.output(QByteArray(1, static_cast<char>(kMarker))) ||
        !waitForCommand(kMarker, Times{markersSoFar + 1}))
        return std::nullopt;
    // The wait has just brought m_commands up to date. The last marker is this call's; earlier
    // ones stay in the result.
    return m_commands.left(m_commands.lastIndexOf(static_cast<char>(kMarker)));
}

} // namespace vantrel::test
