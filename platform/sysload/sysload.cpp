/*
 * Parses /proc/stat and /proc/meminfo text into processor tick totals and a memory percentage. The
 * static parsers take the text directly, so tests can pass strings. The instance readers only open
 * files under m_root and hand the bytes over. cpuPercent compares two readings taken some time
 * apart.
 */
#include "platform/sysload/sysload.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cmath>

namespace zorv {

SysLoad::SysLoad(const QString &root) : m_root(root) {}

SysLoad::~SysLoad() = default;

CpuTimes SysLoad::cpuTimesFromStat(const QByteArray &stat)
{
    CpuTimes times;
    // Without a newline, indexOf returns -1 and left(-1) returns the whole array, so single-line
    // input still parses.
    const QByteArray firstLine = stat.left(stat.indexOf('\n'));
    const QList<QByteArray> fields = firstLine.simplified().split(' ');
    // "cpu user nice system idle iowait irq softirq steal ..."; older kernels
    // stop earlier, and a missing column counts as 0.
    if (fields.size() < 5 || fields.at(0) != "cpu")
        return times;
    quint64 v[8] = {};
    // "cpu 10 0 5 80" fills v[0] to v[3] and leaves the rest 0. Any non-numeric field makes the
    // whole result invalid.
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        bool ok = false;
        v[i] = fields.at(i + 1).toULongLong(&ok);
        if (!ok)
            return times;
    }
    const quint64 user = v[0], nice = v[1], system = v[2], idle = v[3], iowait = v[4], irq = v[5],
                  softirq = v[6], steal = v[7];
    times.idle = idle + iowait;
    // Idle time is included in kernel, so dK + dU covers all elapsed time and subtracting dI
    // leaves the busy part.
    times.kernel = system + irq + softirq + steal + times.idle;
    times.user = user + nice;
    times.valid = true;
    return times;
}

CpuTimes SysLoad::readCpuTimes() const
{
    QFile file(QDir(m_root).filePath(QStringLiteral("proc/stat")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first line is read, at most 4095 bytes: the aggregate "cpu" line.
    return cpuTimesFromStat(file.readLine(4096));
}

int SysLoad::cpuPercent(const CpuTimes &before, const CpuTimes &after)
{
    if (!before.valid || !after.valid)
        return 0;
    const qint64 dI = static_cast<qint64>(after.idle - before.idle);
    const qint64 dK = static_cast<qint64>(after.kernel - before.kernel);
    const qint64 dU = static_cast<qint64>(after.user - before.user);
    // For example, idle +80, kernel +100 (which includes those 80) and user +20 give total 120 and
    // busy 40, so ceil(33.3) = 34.
    const qint64 total = dK + dU;
    if (total <= 0)
        return 0;
    return static_cast<int>(std::ceil(100.0 * static_cast<double>(total - dI) / static_cast<double>(total)));
}

int SysLoad::memoryPercentFromMeminfo(const QByteArray &meminfo)
{
    qint64 totalKb = -1;
    qint64 availableKb = -1;
    for (const QByteArray &line : meminfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "MemTotal:")
            totalKb = fields.at(1).toLongLong();
        else if (fields.at(0) == "MemAvailable:")
            availableKb = fields.at(1).toLongLong();
    }
    int total = -1;
    int used = -1;
    // Integer division to MiB: MemTotal 16384000 kB is 16000 MiB; MemAvailable 4096000 kB is 4000
    // MiB, leaving 12000 used, which is 75 %.
    if (totalKb > 0 && availableKb >= 0) {
        total = static_cast<int>(totalKb / 1024);
        used = total - static_cast<int>(availableKb / 1024);
    }
    // Without figures both are -1, which makes 100 %: an unreadable machine
    // is not reported as idle.
    if (total == 0)
        return 100;
    // The float result is truncated toward zero, so 74.9 becomes 74. A total under 1024 kB rounds
    // to 0 MiB and is caught above as 100.
    return static_cast<int>(static_cast<float>(used) / static_cast<float>(total) * 100.0f);
}

int SysLoad::memoryPercent() const
{
    QFile file(QDir(m_root).filePath(QStringLiteral("proc/meminfo")));
    // An unreadable file counts as fully used, the same as missing figures.
    if (!file.open(QIODevice::ReadOnly))
        return 100;
    return memoryPercentFromMeminfo(file.read(64 * 1024));
}

} // namespace zorv
