/*
 * Runs the capture program as a child process and takes its CSV output apart. A Capture is started
 * by start() or run(), and collectOutput() moves what the process has written into two buffers, on
 * each ready signal and once more in waitForExit(). parseCsv() and readFile() stand apart from it
 * and keep no results between calls.
 */
#include "tests/support/CaptureProcess.h"

#include "tests/support/Waiting.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace vantrel::test {

namespace {

QString capturePath()
{
    return QStringLiteral(VANTREL_CAPTURE_PATH);
}

} // namespace

CsvFile parseCsv(const QByteArray &text)
{
    // A row is seconds with exactly six decimals, then ten unsigned integers; a sign, a space or
    // an eleventh value makes it malformed.
    static const QRegularExpression row(QStringLiteral("^([0-9]+)\\.([0-9]{6})((,[0-9]+){10})$"));
    CsvFile csv;
    csv.endsWithNewline = text.endsWith('\n');
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    // Splitting after a final newline leaves an empty last string, which would otherwise count as
    // a malformed line.
    if (csv.endsWithNewline)
        lines.removeLast();
    if (!lines.isEmpty())
        csv.comment = lines.takeFirst();
    if (!lines.isEmpty())
        csv.header = lines.takeFirst();
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch()) {
            csv.malformed << line;
            continue;
        }
        // Six decimals make the fraction whole microseconds: 12.000345 gives 12000345. This and
        // the push to rows below go together, so both vectors share an index.
        csv.microseconds.push_back(match.captured(1).toLongLong() * 1'000'000 + match.captured(2).toLongLong());
        // The third group starts with a comma; mid(1) drops it so that no empty field comes first.
        const QStringList fields = match.captured(3).mid(1).split(u',');
        Readings readings{};
        for (int k = 0; k < kChannelCount; ++k)
            readings[static_cast<std::size_t>(k)] = fields[k].toInt();
        csv.rows.push_back(readings);
    }
    return csv;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened and an empty one give the same result.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Capture::Capture(const QStringList &arguments)
{
    m_process.setProgram(capturePath());
    m_process.setArguments(arguments);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collectOutput(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { collectOutput(); });
}

void Capture::start()
{
    m_process.start();
}

bool Capture::waitForExit(std::chrono::milliseconds timeout)
{
    // waitForFinished() returns false for a process that has already ended, so the state is
    // checked first.
    const bool ended =
        m_process.state() == QProcess::NotRunning || m_process.waitForFinished(static_cast<int>(timeout.count()));
    collectOutput();
    return ended && m_process.exitStatus() == QProcess::NormalExit;
}

bool Capture::run()
{
    start();
    return waitForExit();
}

bool Capture::waitForStandardError(const QString &text, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return standardError().contains(text); }, timeout);
}

void Capture::collectOutput()
{
    if (!m_process.isReadable())
        return; // both go to files
    m_standardOutput += m_process.readAllStandardOutput();
    m_standardError += m_process.readAllStandardError();
}

} // namespace vantrel::test
