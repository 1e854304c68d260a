#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// A description of the pupil's computer for analytics and the player: build
// and kernel data, host and product names, the CPU name and the graphics
// adapters. Read from QSysInfo, /proc and /sys.
class SysWinInfo
{
public:
    // The system list, in this order: build ABI, build CPU architecture,
    // current CPU architecture, kernel type, kernel version, host name, pretty
    // product name, product type, product version, Windows version number
    // ("0" here), CPU name, then one entry per graphics adapter.
    SysWinInfo();

    const QVector<QString> &systemList() const { return m_systemList; }

    // The CPU's name from `cpuinfoFile`; empty when it names none.
    static QString cpuInfo(const QString &cpuinfoFile = QStringLiteral("/proc/cpuinfo"));
    // One description per graphics adapter: the PCI display controllers below
    // `sysRoot`, else the DRM cards; named from the PCI id database when one
    // of `pciIdFiles` exists. Empty when there is none.
    static QVector<QString> gpuInfo(const QString &sysRoot = QStringLiteral("/sys"),
                                    const QStringList &pciIdFiles = defaultPciIdFiles());
    // "x64" on a 64-bit system, else "x86".
    static QString GetOsVersion();

    static QStringList defaultPciIdFiles();

private:
    QVector<QString> m_systemList;
};
