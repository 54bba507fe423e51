#pragma once

// Files that are not recordings, or recordings spoilt in one place, each
// with what any program that opens it must say: the simulated unit's
// --replay and the history's Open… give the same message. Also the good
// recording they are spoilt from.

#include "record/CsvReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel::test {

struct BadRecording {
    const char *name;
    QByteArray content;
    record::CsvFault fault;
    // A recording cut short inside its last line: its rows above are kept.
    bool kept = false;
    // Written as `content` followed by random bytes up to this size, sparse.
    qint64 size = 0;
};

// Three good rows under the preamble.
QByteArray goodRecording();
// Its rows' readings.
QList<Readings> goodRecordingReadings();

QList<BadRecording> badRecordings();
// Recordings with a row later than the history holds: the history's Open…
// refuses them as it does bad files.
QList<BadRecording> recordingsTooLateForTheHistory();
// Writes `bad` to `path`; false if it could not.
bool writeBadRecording(const BadRecording &bad, const QString &path);
// What a program says of it.
QString refusalOf(const QString &path, const record::CsvFault &fault);

} // namespace vantrel::test
