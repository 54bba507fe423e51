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

// Calls `use` with every "Name: value ..." line of a /proc status file and
// the line's first number.
template <typename Use>
void forEachStatusLine(const QString &path, Use use)
{
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n'))
        use(line, line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong());
}

} // namespace

double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

namespace {

// The fields of /proc/<pid>/stat after the command name, from the state on;
// none once the process is gone.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it are plain.
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

} // namespace

double cpuSecondsOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    constexpr int kUtime = 11; // field 14 of the whole line
    constexpr int kStime = 12;
    if (fields.size() <= kStime)
        return 0;
    const double ticks = fields[kUtime].toDouble() + fields[kStime].toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

char stateOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.isEmpty() || fields.front().isEmpty() ? '\0' : fields.front().front();
}

Memory ownMemory()
{
    Memory memory;
    forEachStatusLine(QStringLiteral("/proc/self/status"), [&memory](const QByteArray &line, qint64 value) {
        if (line.startsWith("VmRSS:"))
            memory.residentKiB = value;
        else if (line.startsWith("VmHWM:"))
            memory.peakResidentKiB = value;
    });
    return memory;
}

qint64 ownThreadVoluntarySwitches()
{
    qint64 switches = 0;
    forEachStatusLine(QStringLiteral("/proc/thread-self/status"), [&switches](const QByteArray &line, qint64 value) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            switches = value;
    });
    return switches;
}

qint64 openDescriptors()
{
    // The listing itself holds one descriptor while it runs; it is counted
    // the same way every time, so comparisons stay exact.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}

} // namespace vantrel::test
