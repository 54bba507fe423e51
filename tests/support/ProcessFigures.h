#pragma once

// What a test or a benchmark reads about a process while it runs: CPU time (its own,
// all threads, or another process's from /proc), resident memory and open
// descriptors.

#include <QtGlobal>

namespace vantrel::test {

// User plus system time of this process, all its threads.
double ownCpuSeconds();
// User plus system time of another process; 0 once it is gone.
double cpuSecondsOf(qint64 pid);
// Its state as /proc gives it: 'R' running, 'S' asleep, 'T' stopped, ...; 0 once it is gone.
char stateOf(qint64 pid);

struct Memory {
    qint64 residentKiB = 0;
    qint64 peakResidentKiB = 0; // VmHWM
};
Memory ownMemory();

qint64 openDescriptors();

// How often the calling thread gave up the processor of its own accord
// (voluntary context switches): each sleep it woke from counts once.
qint64 ownThreadVoluntarySwitches();

} // namespace vantrel::test
