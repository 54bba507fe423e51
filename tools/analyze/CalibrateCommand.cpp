/*
 * Reads one recording, fits the magnetometer and the accelerometer from the same frames, and hands
 * back the figures, the calibration file and an exit status. runCalibrate drives it in a fixed
 * order: parse, load, calibrate, report, write. A bad command line or an unreadable recording ends
 * the run before any fit, while a refused fit does not: its figures and file are still produced,
 * and the status is settled last.
 */
#include "tools/analyze/CalibrateCommand.h"

#include "analysis/calibration/CalibrationFile.h"
#include "analysis/calibration/MagnetometerCalibration.h"
#include "analysis/calibration/SixFaceCalibration.h"
#include "analysis/calibration/SphereRegions.h"
#include "record/RecordingLoad.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <optional>
#include <vector>

namespace vantrel::analyze {

namespace {

using namespace vantrel::calibration;

// Both start empty, and empty means not given, so parse never stores an empty --output and treats
// an empty operand as no recording.
struct Arguments {
    QString recording;
    QString output; // empty: none
};

CommandResult badArguments(const QString &what)
{
    return {ExitStatus::BadArguments,
            {},
            QStringLiteral("vantrel-analyze: %1\nRun vantrel-analyze --help for more.\n").arg(what)};
}

// Returns a value only on failure; nullopt means that parsed is filled in. After a failure parsed
// may be half filled. A repeated --output is not refused: the last one wins.
std::optional<CommandResult> parse(const QStringList &arguments, Arguments &parsed)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--output") || argument.startsWith(QLatin1String("--output="))) {
            QString value;
            // section from field 1 keeps everything after the first '=', so "--output=a=b.json"
            // gives "a=b.json". Without '=' the next word is taken as it is, even if it begins
            // with '-'.
            if (argument.contains(QLatin1Char('=')))
                value = argument.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return badArguments(QStringLiteral("missing value after '--output'"));
            // An empty path would otherwise read as no --output, and the file would go to standard
            // output.
            if (value.isEmpty())
                return badArguments(QStringLiteral("invalid value '' for --output"));
            parsed.output = value;
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            return badArguments(QStringLiteral("unknown option '%1'").arg(argument));
        } else if (!parsed.recording.isEmpty()) {
            return badArguments(QStringLiteral("calibrate takes one recording, not '%1' as well").arg(argument));
        } else {
            parsed.recording = argument;
        }
    }
    if (parsed.recording.isEmpty())
        return badArguments(QStringLiteral("calibrate needs a recording: vantrel-analyze calibrate FILE.csv"));
    return std::nullopt;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString percent(double share, int decimals = 0)
{
    return QString::number(100 * share, 'f', decimals) + QStringLiteral(" %");
}

// Right-aligned, so that the rows of a matrix line up whatever their signs.
QString row(const Eigen::Vector3d &v, int decimals)
{
    // Room for a sign, four digits and the point besides the decimals: with 3 decimals the width
    // is 9, which "-1234.567" just fills. A longer number is not cut but pushes its row out of
    // line.
    const int width = decimals + 6;
    return QStringLiteral("%1 %2 %3")
        .arg(v(0), width, 'f', decimals)
        .arg(v(1), width, 'f', decimals)
        .arg(v(2), width, 'f', decimals);
}

QString orDash(const std::optional<double> &value, int decimals)
{
    return value ? fixed(*value, decimals) : QStringLiteral("-");
}

void reportMagnetometer(QTextStream &out, const MagnetometerCalibration &m, std::size_t frames)
{
    out << "Magnetometer: corrected = S * (m - offset), m the raw reading (Mag X, Mag Y, MagZ) in counts,\n"
           "  S the soft-iron matrix (symmetric, det S = 1), offset the hard-iron centre\n";
    out << "  points used    " << m.pointsUsed << " of " << frames << " frames (" << m.clipped
        << " clipped at 0 or 1023, " << m.beyondRange << " past 1023, " << m.outliers << " outliers left out)\n";
    out << "  coverage       " << percent(m.coverage)
        << " (of 100 equal-area regions of the sphere of directions S * (m - offset), those with a point)\n";
    // fitted and refused are looked at separately, so a fit that was made and then refused shows
    // its figures as well as the reason.
    if (m.fitted) {
        out << "  field strength " << fixed(m.fieldStrength, 2) << " counts (mean of |S * (m - offset)|)\n";
        out << "  field spread   " << percent(m.fieldSpread, 2)
            << " (standard deviation / mean of |S * (m - offset)|)\n";
        out << "  residual       " << fixed(m.residual, 3)
            << " counts (root mean square distance of the points used from the fitted ellipsoid)\n";
        out << "  offset     " << row(m.offset, 3) << " counts\n";
        for (int r = 0; r < 3; ++r)
            out << (r == 0 ? "  matrix S   " : "             ") << row(m.matrix.row(r).transpose(), 6) << '\n';
    }
    if (m.refused)
        out << "  refused: " << QString::fromStdString(*m.refused) << '\n';
    else
        out << "  accepted\n";
}

void reportAccelerometer(QTextStream &out, const AccelerometerCalibration &a)
{
    out << "Accelerometer: acceleration in g = (a - offset) / counts per g, axis by axis, a the raw reading\n"
           "  (Acc X, Acc Y, Acc Z) in counts; a face is taken after 1 s still (each axis's standard deviation\n"
           "  over 0.5 s at most 5 counts) with one axis up or down\n";
    QStringList taken;
    // faces and kAxisDirections are matched by index, so both must keep the same order.
    for (std::size_t f = 0; f < a.faces.size(); ++f)
        if (a.faces[f])
            taken << QString::fromLatin1(kAxisDirections[f]);
    out << "  faces          " << a.facesTaken() << " of 6 taken";
    if (!taken.isEmpty())
        out << ": " << taken.join(QLatin1Char(' ')) << " (+X: X up, reading +1 g)";
    out << '\n';
    if (a.clipped > 0 || a.beyondRange > 0)
        out << "  left out       " << a.clipped << " frames clipped at 0 or 1023, " << a.beyondRange << " past 1023\n";
    if (!a.calibrated())
        return;
    // Each axis stands alone: one without a value shows as "-" and the others keep their places.
    // By the formula in the usage text, up 700 and down 300 give offset 500 and 200 counts per g,
    // so a reading of 600 is 0.5 g.
    out << "  offset         " << orDash(a.offset[0], 3) << ' ' << orDash(a.offset[1], 3) << ' '
        << orDash(a.offset[2], 3) << " counts\n";
    out << "  counts per g   " << orDash(a.countsPerG[0], 3) << ' ' << orDash(a.countsPerG[1], 3) << ' '
        << orDash(a.countsPerG[2], 3) << '\n';
    // The names must follow the order of a.angles; a pair without an angle is skipped, and with
    // none at all the line is left out.
    static constexpr std::array<const char *, 3> kPairs{"X-Y", "Y-Z", "Z-X"};
    QStringList angles;
    for (std::size_t p = 0; p < kPairs.size(); ++p)
        if (a.angles[p])
            angles << QString::fromLatin1(kPairs[p]) + QLatin1Char(' ') + fixed(*a.angles[p], 2);
    if (!angles.isEmpty())
        out << "  angles         " << angles.join(QStringLiteral(", ")) << " degrees\n";
}

std::optional<QString> writeFile(const QString &path, const QByteArray &text)
{
    // QSaveFile writes to a temporary file that replaces path only at commit, so a failure on the
    // way leaves an earlier file as it was. The checks run in order: after a failed open or a
    // short write, commit is not reached.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

CommandResult runCalibrate(const QStringList &arguments)
{
    Arguments parsed;
    if (std::optional<CommandResult> refused = parse(arguments, parsed))
        return *refused;

    // Both fits take the whole recording, so the rows are gathered here span by span, time and
    // readings only, before either one starts.
    std::vector<TimedReadings> frames;
    record::LoadProgress progress;
    const record::LoadResult loaded = record::loadRecording(
        parsed.recording, record::Room{},
        [&frames](std::span<const record::CsvRow> rows) {
            for (const record::CsvRow &row : rows)
                frames.push_back({row.microseconds, row.readings});
        },
        progress);
    if (loaded.outcome != record::LoadResult::Outcome::Loaded)
        return {ExitStatus::CannotRead, {}, QStringLiteral("vantrel-analyze: %1\n").arg(loaded.error)};

    CommandResult result;
    // A recording can load and still carry a note; it goes ahead of the figures and leaves the
    // status alone.
    if (const QString note = record::loadNote(parsed.recording, loaded); !note.isEmpty())
        result.errors += QStringLiteral("vantrel-analyze: %1\n").arg(note);
    const MagnetometerCalibration magnetometer = calibrateMagnetometer(frames);
    const AccelerometerCalibration accelerometer = calibrateSixFaces(frames);
    // The figures are for people, on standard error as every command's are;
    // standard output gets the file, for scripts, unless --output takes it.
    QString figures;
    QTextStream out(&figures);
    reportMagnetometer(out, magnetometer, frames.size());
    reportAccelerometer(out, accelerometer);
    out.flush();
    result.errors += figures;

    // Built for a refused calibration too, so --output replaces FILE.json in that case as well.
    const QByteArray text = calibrationFileText(storedCalibration(magnetometer, accelerometer));
    if (parsed.output.isEmpty()) {
        result.output = QString::fromUtf8(text);
    } else {
        // A failed write returns before the refusal is looked at, so status 4 wins over 1; the
        // refusal is still in the figures already added to errors.
        if (const std::optional<QString> failure = writeFile(parsed.output, text)) {
            result.status = ExitStatus::CannotWrite;
            result.errors += QStringLiteral("vantrel-analyze: cannot write %1: %2\n").arg(parsed.output, *failure);
            return result;
        }
    }
    // Only the magnetometer can turn the status to Refused: a recording with no face taken still
    // ends with Done if the magnetometer was accepted. The reason is given a second time here,
    // after the figures, with the program's name in front.
    if (magnetometer.refused) {
        result.status = ExitStatus::Refused;
        result.errors += QStringLiteral("vantrel-analyze: calibration refused: %1\n")
                             .arg(QString::fromStdString(*magnetometer.refused));
    }
    return result;
}

// Numbers such as 3.5, 60 % and 100 points are plain text here, not read from the calibration
// code, so a change there must be repeated by hand; the stillness limits stand in
// reportAccelerometer's heading too.
QString calibrateUsage()
{
    return QStringLiteral("  calibrate FILE [--output FILE.json]\n"
                          "      Calibrates the magnetometer and the accelerometer from a recording, in\n"
                          "      raw counts. Magnetometer: corrected = S * (m - offset), offset the\n"
                          "      hard-iron centre of the ellipsoid the readings lie on, S the soft-iron\n"
                          "      matrix (symmetric positive-definite, det S = 1; not its inverse),\n"
                          "      fitted by least squares (algebraic, then Levenberg-Marquardt on each\n"
                          "      point's distance from the ellipsoid), points farther than 3.5 robust\n"
                          "      standard deviations left out as outliers. Figures: coverage, the share\n"
                          "      of 100 equal-area regions of the sphere of directions S * (m - offset)\n"
                          "      holding a point; field spread, standard deviation / mean of\n"
                          "      |S * (m - offset)|; residual, the root mean square distance of the\n"
                          "      points from the ellipsoid (counts). Refused below 60 % coverage, naming\n"
                          "      the directions missing, or with fewer than 100 points. Accelerometer,\n"
                          "      six faces: a face is a hold of at least 1 s still (each axis's standard\n"
                          "      deviation over 0.5 s at most 5 counts) with one axis up or down; with\n"
                          "      both faces of an axis, offset = (up + down) / 2 and counts per g =\n"
                          "      (up - down) / 2, so g = (a - offset) / counts per g, and the angle\n"
                          "      between two such axes. Readings at 0 or 1023 are clipped: left out of\n"
                          "      every fit and counted. The figures go to standard error; the\n"
                          "      calibration file (JSON: format, formula, magnetometer with offset,\n"
                          "      matrix, coverage, field_spread, residual, points, clipped and refused,\n"
                          "      null or why; accelerometer with offset, counts_per_g and faces) to\n"
                          "      standard output, or with --output to FILE.json, replacing it. Exit\n"
                          "      status 0 accepted, 1 refused.\n");
}

} // namespace vantrel::analyze
