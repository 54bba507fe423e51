// Frames a second over the last second, from running totals sampled at the
// window's pace (every pass of its event loop) and at the capture's (four
// times a second), as time goes on after the frames stop.

#include "link/RateMeter.h"

#include <QTest>

#include <cmath>

using namespace vantrel;

namespace {

// A total rising at `perSecond` from `fromMs` to `toMs`, sampled every `everyMs`;
// each stretch goes on from the total the one before ended at.
struct Stretch {
    std::int64_t fromMs;
    std::int64_t toMs;
    std::int64_t everyMs;
    double perSecond;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Stretch>)

class RateMeterTest : public QObject {
    Q_OBJECT
private slots:
    void perSecond_data()
    {
        QTest::addColumn<std::vector<Stretch>>("stretches");
        QTest::addColumn<qint64>("askedAtMs");
        QTest::addColumn<double>("expected");

        QTest::newRow("no samples") << std::vector<Stretch>{} << qint64(1000) << 0.0;
        QTest::newRow("line rate, sampled every pass")
            << std::vector<Stretch>{{0, 5000, 1, 523.6}} << qint64(5000) << 523.6;
        QTest::newRow("sampled four times a second")
            << std::vector<Stretch>{{0, 3000, 250, 200}} << qint64(3000) << 200.0;
        QTest::newRow("under a second so far: over what there is")
            << std::vector<Stretch>{{0, 400, 1, 250}} << qint64(400) << 250.0;
        QTest::newRow("the last second only")
            << std::vector<Stretch>{{0, 2000, 1, 500}, {2000, 4000, 1, 100}} << qint64(4000) << 100.0;
        // After the run no samples come; the rate still follows the clock.
        QTest::newRow("half a second after the last sample")
            << std::vector<Stretch>{{0, 2000, 1, 100}} << qint64(2500) << 50.0;
        QTest::newRow("a second after the last sample")
            << std::vector<Stretch>{{0, 2000, 1, 100}} << qint64(3100) << 0.0;
    }
    void perSecond()
    {
        QFETCH(std::vector<Stretch>, stretches);
        QFETCH(qint64, askedAtMs);
        QFETCH(double, expected);

        RateMeter meter;
        double atStart = 0; // the total when the stretch begins
        for (const Stretch &stretch : stretches) {
            for (std::int64_t ms = stretch.fromMs; ms <= stretch.toMs; ms += stretch.everyMs)
                meter.addSample(
                    ms, std::uint64_t(std::lround(atStart + stretch.perSecond * double(ms - stretch.fromMs) / 1000.0)));
            atStart += stretch.perSecond * double(stretch.toMs - stretch.fromMs) / 1000.0;
        }
        const double rate = meter.perSecond(askedAtMs);
        QVERIFY2(std::abs(rate - expected) <= 0.01 * expected + 1.0,
                 qPrintable(QStringLiteral("%1 frames a second, expected %2").arg(rate).arg(expected)));
    }

    void restartForgetsTheRunBefore()
    {
        RateMeter meter;
        for (std::int64_t ms = 0; ms <= 2000; ++ms)
            meter.addSample(ms, std::uint64_t(ms));
        meter.restart();
        meter.addSample(2000, 0);
        meter.addSample(2500, 100);
        QCOMPARE(meter.perSecond(2500), 200.0);
    }
};

QTEST_APPLESS_MAIN(RateMeterTest)
#include "test_rate_meter.moc"
