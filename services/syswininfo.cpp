/*
 * Collects the system facts SysWinInfo lists, from QSysInfo and from Linux text files:
 * /proc/cpuinfo for the CPU name, and sysfs PCI and DRM folders for graphics adapters. gpuInfo
 * keeps PCI devices whose class starts with 0x03 and names each through describe, which joins a
 * pci.ids lookup with the bound driver's name. Only when no PCI display controller is found does
 * it fall back to numbered DRM cards. The constructor fills the system list once, in the order the
 * header gives.
 */
#include "services/syswininfo.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSysInfo>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 64 KiB is read and whitespace is trimmed, so sysfs values lose their trailing
    // newline; a missing file gives an empty array.
    return file.read(64 * 1024).trimmed();
}

// "0x8086" -> "8086"
QString pciId(const QString &path)
{
    // Lower-casing comes before the prefix check, so "0X8086" loses its prefix too.
    QString id = QString::fromLatin1(readSmallFile(path)).toLower();
    if (id.startsWith(QLatin1String("0x")))
        id.remove(0, 2);
    return id;
}

QString driverName(const QString &deviceDir)
{
    // The driver entry is a symlink into the driver's folder, whose last component is the name,
    // e.g. a target ending ".../drivers/i915" gives "i915"; with no link the result is empty.
    const QFileInfo driver(QDir(deviceDir).filePath(QStringLiteral("driver")));
    return driver.isSymLink() ? QFileInfo(driver.symLinkTarget()).fileName() : QString();
}

// Looks up "vendor" and "vendor device" in a pci.ids file: vendor lines start
// at column 0, their devices follow indented by one tab.
QString pciName(const QStringList &idFiles, const QString &vendor, const QString &device)
{
    // Files are tried in order, and the first one that lists the vendor decides. It returns vendor
    // and device names, or the vendor name alone when the device is not listed. When no file lists
    // the vendor, the result is empty.
    for (const QString &path : idFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString vendorName;
        bool inVendor = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (!line.startsWith(QLatin1Char('\t'))) {
                // An unindented line after the vendor's block ends its device list.
                if (inVendor)
                    break;
                // An id is followed by two spaces; e.g. vendor "8086" matches "8086  Intel
                // Corporation" and takes "Intel Corporation" as its name.
                if (line.startsWith(vendor + QLatin1String("  "))) {
                    inVendor = true;
                    vendorName = line.mid(vendor.size() + 2).trimmed();
                }
                continue;
            }
            // Double-tab lines are subsystem entries and never match; a single-tab line such as
            // "\t1234  Name" matches device "1234".
            if (inVendor && !line.startsWith(QLatin1String("\t\t"))
                && line.mid(1).startsWith(device + QLatin1String("  ")))
                return vendorName + QLatin1Char(' ') + line.mid(1 + device.size() + 2).trimmed();
        }
        // The vendor's block ran to the end of the file without listing the device.
        if (inVendor)
            return vendorName;
    }
    return QString();
}

QString describe(const QStringList &idFiles, const QString &deviceDir, const QString &vendor, const QString &device)
{
    const QString name = pciName(idFiles, vendor, device);
    const QString driver = driverName(deviceDir);
    // Without a database name the ids stand in, e.g. "Display controller 8086:1234 (i915)" when a
    // driver is bound.
    QString text = name.isEmpty() ? QStringLiteral("Display controller %1:%2").arg(vendor, device) : name;
    if (!driver.isEmpty())
        text += QStringLiteral(" (%1)").arg(driver);
    return text;
}

} // namespace

SysWinInfo::SysWinInfo()
{
    m_systemList << QSysInfo::buildAbi() << QSysInfo::buildCpuArchitecture() << QSysInfo::currentCpuArchitecture()
                 << QSysInfo::kernelType() << QSysInfo::kernelVersion() << QSysInfo::machineHostName()
                 << QSysInfo::prettyProductName() << QSysInfo::productType() << QSysInfo::productVersion()
                 // The Windows version number; none on this system.
                 << QStringLiteral("0") << cpuInfo();
    // gpuInfo may add no entries or several, so the list's length depends on the adapters found.
    m_systemList << gpuInfo();
}

QStringList SysWinInfo::defaultPciIdFiles()
{
    return {QStringLiteral("/usr/share/misc/pci.ids"), QStringLiteral("/usr/share/hwdata/pci.ids")};
}

QString SysWinInfo::cpuInfo(const QString &cpuinfoFile)
{
    // For each key only its first value is kept, and keys are then tried in the listed order, so
    // "model name" wins over "Hardware" even when it appears later in the file. An unreadable
    // file, or one with none of the keys, gives an empty name.
    QString name;
    QFile file(cpuinfoFile);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // x86 names the model; ARM and MIPS boards name the hardware or the core.
        const QStringList keys = {QStringLiteral("model name"), QStringLiteral("Hardware"),
                                  QStringLiteral("Processor"), QStringLiteral("cpu model")};
        QMap<QString, QString> found;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = line.left(colon).trimmed();
            if (keys.contains(key) && !found.contains(key))
                found.insert(key, line.mid(colon + 1).trimmed());
        }
        for (const QString &key : keys) {
            if (!found.value(key).isEmpty()) {
                name = found.value(key);
                break;
            }
        }
    }
    ZLOG_AS("SysWinInfo::cpuInfo") << "CPU名称：" << name;
    return name;
}

QVector<QString> SysWinInfo::gpuInfo(const QString &sysRoot, const QStringList &pciIdFiles)
{
    QVector<QString> adapters;
    // 0x03xxxx: display controllers (VGA, XGA, 3D, other).
    const QDir pci(QDir(sysRoot).filePath(QStringLiteral("bus/pci/devices")));
    const QStringList devices = pci.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : devices) {
        const QString dir = pci.filePath(entry);
        // The class file holds a value such as "0x030000"; its first byte 03 marks a display
        // controller.
        if (!readSmallFile(QDir(dir).filePath(QStringLiteral("class"))).toLower().startsWith("0x03"))
            continue;
        adapters << describe(pciIdFiles, dir, pciId(QDir(dir).filePath(QStringLiteral("vendor"))),
                             pciId(QDir(dir).filePath(QStringLiteral("device"))));
    }
    // Adapters that are not on PCI (system-on-chip graphics) show up as DRM cards only.
    if (adapters.isEmpty()) {
        const QDir drm(QDir(sysRoot).filePath(QStringLiteral("class/drm")));
        const QStringList cards = drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &card : cards) {
            bool isNumber = false;
            // midRef(4) skips "card": "card0" parses as a number and is kept, while
            // "card0-HDMI-A-1" does not parse.
            card.midRef(4).toInt(&isNumber);
            if (!isNumber)
                continue; // connectors such as card0-HDMI-A-1
            const QString device = drm.filePath(card + QStringLiteral("/device"));
            const QString driver = driverName(device);
            // The card's own name stands in when its device has no driver link.
            adapters << (driver.isEmpty() ? card : driver);
        }
    }
    for (const QString &adapter : qAsConst(adapters))
        ZLOG_AS("SysWinInfo::gpuInfo") << "Description: " << adapter;
    return adapters;
}

QString SysWinInfo::GetOsVersion()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    // Any architecture name containing "64" (x86_64, arm64 and so on), or either of the two named
    // ones, counts as 64-bit; every other name, 32-bit ARM included, is reported as "x86".
    const bool is64 = arch.contains(QLatin1String("64")) || arch == QLatin1String("sparcv9")
                      || arch == QLatin1String("s390x");
    const QString result = is64 ? QStringLiteral("x64") : QStringLiteral("x86");
    ZLOG_AS("SysWinInfo::GetOsVersion") << "系统类型：" << result;
    return result;
}
