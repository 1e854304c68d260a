#pragma once

#include <QString>

namespace zorv {

// Cumulative processor times since boot, in the kernel's ticks.
struct CpuTimes
{
    quint64 idle = 0;   // idle + iowait
    quint64 kernel = 0; // system + irq + softirq + steal + idle (kernel time includes idle)
    quint64 user = 0;   // user + nice
    bool valid = false;
};

// Reads the machine's load from a /proc tree. The root folder is injectable so
// tests can hand it a scripted tree; subclasses may script the readings
// directly. Reads are safe from any thread (no state is kept).
class SysLoad
{
public:
    explicit SysLoad(const QString &root = QStringLiteral("/"));
    virtual ~SysLoad();

    // The first line of <root>/proc/stat; invalid when it cannot be read.
    virtual CpuTimes readCpuTimes() const;
    // Memory in use in percent: (MemTotal - MemAvailable) / MemTotal of
    // <root>/proc/meminfo in whole MiB; 100 when meminfo cannot be read.
    virtual int memoryPercent() const;

    // ceil(100 x (dK + dU - dI) / (dK + dU)) between two readings; 0 when
    // no time passed (or a reading is invalid).
    static int cpuPercent(const CpuTimes &before, const CpuTimes &after);
    // The same memory figure from meminfo text (kB values).
    static int memoryPercentFromMeminfo(const QByteArray &meminfo);
    static CpuTimes cpuTimesFromStat(const QByteArray &stat);

private:
    QString m_root;
};

} // namespace zorv
