#include "tests/support/ProcessFigures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <sys/resource.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

double secondsOf(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it are plain.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int kUtime = 11; // field 14 of the whole line
    constexpr int kStime = 12;
    if (fields.size() <= kStime)
        return 0;
    const double ticks = fields[kUtime].toDouble() + fields[kStime].toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Memory ownMemory()
{
    Memory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto value = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong(); };
        if (line.startsWith("VmRSS:"))
            memory.residentKiB = value();
        else if (line.startsWith("VmHWM:"))
            memory.peakResidentKiB = value();
    }
    return memory;
}

qint64 openDescriptors()
{
    // The listing itself holds one descriptor while it runs; it is counted
    // the same way every time, so comparisons stay exact.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace vantrel::test
