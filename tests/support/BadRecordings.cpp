/*
 * Builds CSV recordings in memory, good and spoilt, and pairs each spoilt one with the fault a
 * reader should report. The spoilt ones reuse the preamble and the good rows, so adding a line to
 * either shifts the expected line numbers. writeBadRecording() puts one on disk, and refusalOf()
 * words the message to compare.
 */
#include "tests/support/BadRecordings.h"

#include "history/FrameStore.h"
#include "record/CsvFormat.h"

#include <QFile>

#include <random>

namespace vantrel::test {

using record::CsvProblem;

namespace {

constexpr char kComment[] = "# first frame at 2026-12-25T10:00:00.250000Z\n";
// Any change here must be repeated by hand in goodRecordingReadings(), which leaves out the times.
constexpr char kRows[] = "0.000000,0,512,513,514,515,516,517,518,519,520\n"
                         "0.001910,1,500,501,502,503,504,505,506,507,508\n"
                         "0.003820,2,0,65535,1,2,3,4,5,6,7\n";

QByteArray randomBytes(qsizetype count, std::uint32_t seed)
{
    // std::mt19937 gives the same sequence for a seed on every platform. The bytes can include
    // newlines, so another seed could change which fault comes first.
    std::mt19937 random(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

QByteArray preamble()
{
    return QByteArray(kComment) +
           QByteArray(record::kCsvHeader.data(), static_cast<qsizetype>(record::kCsvHeader.size()));
}

} // namespace

QByteArray goodRecording()
{
    return preamble() + kRows;
}

QList<Readings> goodRecordingReadings()
{
    return {{0, 512, 513, 514, 515, 516, 517, 518, 519, 520},
            {1, 500, 501, 502, 503, 504, 505, 506, 507, 508},
            {2, 0, 65535, 1, 2, 3, 4, 5, 6, 7}};
}

QList<BadRecording> badRecordings()
{
    const QByteArray rows(kRows);
    constexpr std::uint32_t kSeed = 22;
    return {
        {"empty file", QByteArray(), {1, CsvProblem::NotARecording, 0}},
        {"another text file", "Name,Value\nx,1\n", {1, CsvProblem::NotARecording, 0}},
        {"no header", QByteArray(kComment) + rows, {2, CsvProblem::WrongHeader, 0}},
        {"a row short of a field", preamble() + "0.000000,0,1,2,3,4,5,6,7,8\n", {3, CsvProblem::FieldCount, 0}},
        {"a field too many", preamble() + rows + "0.005730,3,1,2,3,4,5,6,7,8,9,10\n", {6, CsvProblem::FieldCount, 0}},
        {"not a number", preamble() + "0.000000,0,1,2,x3,4,5,6,7,8,9\n", {3, CsvProblem::NotANumber, 5}},
        {"a negative reading", preamble() + "0.000000,0,1,2,3,4,5,-6,7,8,9\n", {3, CsvProblem::ReadingOutOfRange, 8}},
        {"a reading beyond 65535",
         preamble() + rows + "0.005730,3,1,2,3,4,5,6,7,8,65536\n",
         {6, CsvProblem::ReadingOutOfRange, 11}},
        {"time going backwards",
         preamble() + rows + "0.003819,3,1,2,3,4,5,6,7,8,9\n",
         {6, CsvProblem::TimeBackwards, 0}},
        {"a good row after a refused one", preamble() + "0.000000,0\n" + rows, {3, CsvProblem::FieldCount, 0}},
        {"binary", preamble().left(20) + randomBytes(3000, kSeed), {1, CsvProblem::LineTooLong, 0}},
        {"2 GB of random bytes", randomBytes(1 << 20, kSeed), {1, CsvProblem::LineTooLong, 0}, false, qint64{2} << 30},
        {"last line cut short", preamble() + rows + "0.005730,3,1,2", {6, CsvProblem::Truncated, 0}, true},
    };
}

QList<BadRecording> recordingsTooLateForTheHistory()
{
    constexpr std::int64_t kLatest = history::FrameStore::kLatestTime;
    return {
        {"a row a microsecond later than the history holds",
         preamble() + "0.000000,0,1,2,3,4,5,6,7,8,9\n"
                      "281474976.710655,1,1,2,3,4,5,6,7,8,9\n"
                      "281474976.710656,2,1,2,3,4,5,6,7,8,9\n"
                      "281474977.000000,3,1,2,3,4,5,6,7,8,9\n",
         {5, CsvProblem::TimeTooLate, 1, kLatest}},
        {"a row at the latest time a recording gives",
         preamble() + kRows + "9223372036854.775807,3,1,2,3,4,5,6,7,8,9\n",
         {6, CsvProblem::TimeTooLate, 1, kLatest}},
    };
}

bool writeBadRecording(const BadRecording &bad, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bad.content) != bad.content.size())
        return false;
    // resize() fills the added part with zero bytes, so a huge file needs little content in
    // memory.
    return bad.size == 0 || file.resize(bad.size);
}

QString refusalOf(const QString &path, const record::CsvFault &fault)
{
    // One arg() call places both values, so a "%2" inside the path is left alone.
    return QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(fault.describe()));
}

} // namespace vantrel::test
