/*
 * Converts calibration results to indented JSON text and back. Going out, the fit results are
 * first copied into a plain stored form, which is then turned into text; coming in, the text
 * passes document-level checks before two section readers fill the same stored form. Both readers
 * share one fault string, and the first problem found stays in it. Reading carries on after such a
 * problem, but a non-empty fault at the end discards the whole result, so a caller gets either a
 * complete calibration or one message.
 */
#include "analysis/calibration/CalibrationFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <Eigen/Eigenvalues>
#include <cmath>

namespace vantrel::calibration {

namespace {

// How far from symmetric a matrix read back may be, relative to its largest
// element: what writing and reading decimals can leave.
constexpr double kSymmetryTolerance = 1e-9;

QJsonValue numbers(const Eigen::Vector3d &v)
{
    return QJsonArray{v(0), v(1), v(2)};
}

// An axis without a value still takes its place as null, so the array has three entries and the
// position tells the axis: only y known gives [null, 5, null].
QJsonValue numbersOrNull(const std::array<std::optional<double>, 3> &values)
{
    QJsonArray array;
    for (const std::optional<double> &v : values)
        array.append(v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null));
    return array;
}

// Reads one object's keys, keeping the first fault found.
class Fields {
public:
    // The fault string is held by reference and must outlive this object. The prefix carries its
    // own trailing dot, since key names are appended to it directly.
    Fields(const QJsonObject &object, QString where, QString &fault)
        : m_object(object), m_where(std::move(where)), m_fault(fault)
    {
    }

    // A missing key is recorded here first. The typed readers then reject the undefined value too,
    // but their message is dropped, so the text says "is missing" rather than naming a wrong type.
    [[nodiscard]] QJsonValue value(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            fail(key, QStringLiteral("is missing"));
        return v;
    }
    // Both bounds are inclusive, and the range is named in the message only when the lower one is
    // finite. A coverage of 1.2 gives "magnetometer.coverage is not a number from 0 to 1". The 0
    // returned on failure is a placeholder that the recorded fault keeps from being used.
    double number(const char *key, double lowest = -HUGE_VAL, double highest = HUGE_VAL)
    {
        const QJsonValue v = value(key);
        if (!v.isDouble() || v.toDouble() < lowest || v.toDouble() > highest) {
            fail(key,
                 QStringLiteral("is not a number") +
                     (std::isfinite(lowest) ? QStringLiteral(" from %1 to %2").arg(lowest).arg(highest) : QString()));
            return 0;
        }
        return v.toDouble();
    }
    // The default limit lies just below 2^53 (about 9.007e15), up to which a double holds every
    // whole number exactly, so the cast neither overflows nor rounds. A failed read yields 0,
    // which passes the whole-number test and adds no second fault.
    std::int64_t count(const char *key, double highest = 9e15)
    {
        const double v = number(key, 0, highest);
        if (v != std::floor(v))
            fail(key, QStringLiteral("is not a whole number"));
        return static_cast<std::int64_t>(v);
    }
    // An explicit null is a valid answer and leaves no fault; an absent key or a malformed array
    // also returns nullopt, but with a fault recorded. Callers tell the two apart by the fault
    // string alone.
    std::optional<Eigen::Vector3d> vectorOrNull(const char *key)
    {
        const QJsonValue v = value(key);
        if (v.isNull())
            return std::nullopt;
        const std::optional<Eigen::Vector3d> vector = vectorOf(v);
        if (!vector)
            fail(key, QStringLiteral("is neither null nor 3 numbers"));
        return vector;
    }
    std::array<std::optional<double>, 3> numbersOrNulls(const char *key)
    {
        std::array<std::optional<double>, 3> out;
        // Anything other than an array converts to an empty one, so the size test also catches
        // wrong types and a missing key.
        const QJsonArray array = value(key).toArray();
        if (array.size() != 3) {
            fail(key, QStringLiteral("is not 3 numbers or nulls"));
            return out;
        }
        for (int k = 0; k < 3; ++k) {
            if (array[k].isDouble())
                out[static_cast<std::size_t>(k)] = array[k].toDouble();
            else if (!array[k].isNull())
                fail(key, QStringLiteral("is not 3 numbers or nulls"));
        }
        return out;
    }
    std::optional<Eigen::Matrix3d> matrixOrNull(const char *key)
    {
        const QJsonValue v = value(key);
        if (v.isNull())
            return std::nullopt;
        const QJsonArray rows = v.toArray();
        Eigen::Matrix3d m;
        for (int r = 0; r < 3; ++r) {
            // The row count is tested along with each row, so a value that is no array, or has too
            // few or too many rows, fails on the first pass.
            const std::optional<Eigen::Vector3d> row = rows.size() == 3 ? vectorOf(rows[r]) : std::nullopt;
            if (!row) {
                fail(key, QStringLiteral("is neither null nor 3 rows of 3 numbers"));
                return std::nullopt;
            }
            m.row(r) = row->transpose();
        }
        // Symmetry is tested first because the eigenvalue solver reads only one triangle and would
        // not notice a differing other half. The tolerance scales with the matrix: a largest
        // element of 2 allows a difference of 2e-9. An all-zero matrix passes this test, 0 not
        // being greater than 0, and is then rejected for its zero eigenvalues.
        if ((m - m.transpose()).cwiseAbs().maxCoeff() > kSymmetryTolerance * m.cwiseAbs().maxCoeff())
            fail(key, QStringLiteral("is not symmetric"));
        else if (Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(m, Eigen::EigenvaluesOnly).eigenvalues().minCoeff() <=
                 0)
            fail(key, QStringLiteral("is not positive-definite"));
        return m;
    }

private:
    static std::optional<Eigen::Vector3d> vectorOf(const QJsonValue &v)
    {
        const QJsonArray array = v.toArray();
        if (!v.isArray() || array.size() != 3 || !array[0].isDouble() || !array[1].isDouble() || !array[2].isDouble())
            return std::nullopt;
        return Eigen::Vector3d(array[0].toDouble(), array[1].toDouble(), array[2].toDouble());
    }
    // Keeps only the earliest fault, so the order in which keys are read decides which one is
    // reported.
    void fail(const char *key, const QString &what)
    {
        if (m_fault.isEmpty())
            m_fault = m_where + QLatin1String(key) + QLatin1Char(' ') + what;
    }

    QJsonObject m_object;
    QString m_where;
    QString &m_fault;
};

StoredMagnetometer readMagnetometer(const QJsonObject &object, QString &fault)
{
    Fields fields(object, QStringLiteral("magnetometer."), fault);
    StoredMagnetometer m;
    m.offset = fields.vectorOrNull("offset");
    m.matrix = fields.matrixOrNull("matrix");
    m.coverage = fields.number("coverage", 0, 1);
    m.fieldSpread = fields.number("field_spread", 0);
    m.residual = fields.number("residual", 0);
    m.points = fields.count("points");
    m.clipped = fields.count("clipped");
    // A missing key has already set the fault by the time the branches below run; the isEmpty test
    // there keeps that earlier message, as this assignment bypasses fail().
    const QJsonValue refused = fields.value("refused");
    if (refused.isString())
        m.refused = refused.toString();
    else if (!refused.isNull() && fault.isEmpty())
        fault = QStringLiteral("magnetometer.refused is neither null nor a text");
    return m;
}

StoredAccelerometer readAccelerometer(const QJsonObject &object, QString &fault)
{
    Fields fields(object, QStringLiteral("accelerometer."), fault);
    StoredAccelerometer a;
    a.offset = fields.numbersOrNulls("offset");
    a.countsPerG = fields.numbersOrNulls("counts_per_g");
    // The upper limit of 6 also keeps the narrowing to int in range.
    a.faces = static_cast<int>(fields.count("faces", 6));
    return a;
}

} // namespace

QString calibrationFormula()
{
    return QStringLiteral(
        "Magnetometer: corrected = matrix * (m - offset), where m is the raw reading (Mag X, Mag Y, MagZ) in "
        "counts, offset the hard-iron centre in counts and matrix the soft-iron correction S (symmetric, "
        "positive-definite, det S = 1, not its inverse: a model m = A * h + offset has A = inverse of S); the "
        "corrected readings lie on a sphere. Accelerometer: acceleration in g = (a - offset) / counts_per_g, axis "
        "by axis, a the raw reading (Acc X, Acc Y, Acc Z) in counts.");
}

StoredCalibration storedCalibration(const MagnetometerCalibration &magnetometer,
                                    const AccelerometerCalibration &accelerometer)
{
    StoredCalibration stored;
    StoredMagnetometer &m = stored.magnetometer;
    // Without a fit, offset and matrix both stay empty and are written as null, while the figures
    // below are stored either way.
    if (magnetometer.fitted) {
        m.offset = magnetometer.offset;
        m.matrix = magnetometer.matrix;
    }
    m.coverage = magnetometer.coverage;
    m.fieldSpread = magnetometer.fieldSpread;
    m.residual = magnetometer.residual;
    m.points = static_cast<std::int64_t>(magnetometer.pointsUsed);
    m.clipped = static_cast<std::int64_t>(magnetometer.clipped);
    if (magnetometer.refused)
        m.refused = QString::fromStdString(*magnetometer.refused);
    // The braces fill the fields by position. Offset and counts per g have the same type, so
    // swapping them, here or in the struct, would still compile and silently exchange their
    // meaning.
    if (accelerometer.calibrated())
        stored.accelerometer =
            StoredAccelerometer{accelerometer.offset, accelerometer.countsPerG, accelerometer.facesTaken()};
    return stored;
}

QByteArray calibrationFileText(const StoredCalibration &calibration)
{
    const StoredMagnetometer &m = calibration.magnetometer;
    QJsonValue matrix(QJsonValue::Null);
    if (m.matrix)
        matrix = QJsonArray{numbers(m.matrix->row(0)), numbers(m.matrix->row(1)), numbers(m.matrix->row(2))};
    QJsonObject magnetometer{
        {QStringLiteral("offset"), m.offset ? numbers(*m.offset) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("matrix"), matrix},
        {QStringLiteral("coverage"), m.coverage},
        {QStringLiteral("field_spread"), m.fieldSpread},
        {QStringLiteral("residual"), m.residual},
        {QStringLiteral("points"), static_cast<double>(m.points)},
        {QStringLiteral("clipped"), static_cast<double>(m.clipped)},
        {QStringLiteral("refused"), m.refused ? QJsonValue(*m.refused) : QJsonValue(QJsonValue::Null)},
    };
    // QJsonObject keeps its keys sorted, so the order of insertion here does not set the order in
    // the file.
    QJsonObject file{
        {QStringLiteral("format"), kCalibrationFormat},
        {QStringLiteral("formula"), calibrationFormula()},
        {QStringLiteral("magnetometer"), magnetometer},
    };
    if (const std::optional<StoredAccelerometer> &a = calibration.accelerometer)
        file.insert(QStringLiteral("accelerometer"), QJsonObject{
                                                         {QStringLiteral("offset"), numbersOrNull(a->offset)},
                                                         {QStringLiteral("counts_per_g"), numbersOrNull(a->countsPerG)},
                                                         {QStringLiteral("faces"), a->faces},
                                                     });
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

// Checks run from the outside in, and the document-level ones return at once, so the section
// readers are only handed real objects. Keys that are not looked up are ignored.
std::variant<StoredCalibration, QString> readCalibrationFile(const QByteArray &text)
{
    QJsonParseError parsing{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsing);
    if (parsing.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: %1 at character %2").arg(parsing.errorString()).arg(parsing.offset);
    if (!document.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject file = document.object();
    const QJsonValue format = file.value(QLatin1String("format"));
    // Tested before any other key, since what the rest means depends on the layout version. The
    // comparison is numeric, so 1 and 1.0 both pass.
    if (!format.isDouble() || format.toDouble() != kCalibrationFormat)
        return QStringLiteral("format is not %1, the only one this program reads").arg(kCalibrationFormat);
    // Only the presence of a text is required; its wording is not compared with
    // calibrationFormula().
    if (!file.value(QLatin1String("formula")).isString())
        return QStringLiteral("formula is missing");
    if (!file.value(QLatin1String("magnetometer")).isObject())
        return QStringLiteral("magnetometer is missing");
    QString fault;
    StoredCalibration stored;
    stored.magnetometer = readMagnetometer(file.value(QLatin1String("magnetometer")).toObject(), fault);
    // Leaving the key out is valid and leaves the accelerometer empty, but an explicit null is a
    // fault, unlike the nulls accepted inside the sections.
    const QJsonValue accelerometer = file.value(QLatin1String("accelerometer"));
    if (accelerometer.isObject())
        stored.accelerometer = readAccelerometer(accelerometer.toObject(), fault);
    else if (!accelerometer.isUndefined() && fault.isEmpty())
        fault = QStringLiteral("accelerometer is not an object");
    if (!fault.isEmpty())
        return fault;
    return stored;
}

} // namespace vantrel::calibration
