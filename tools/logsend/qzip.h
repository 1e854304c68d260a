#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Packs the client's diagnostic files (logs, dumps, texts, JSON) from its
// program folder into one zip archive in the log folder, with a text of the
// machine's system information first, then deletes the client's own logs and
// dumps among them. The pupil's downloaded materials and the classroom
// program's folder are never touched. Made and used on the upload task's thread.
class QZip : public QObject
{
    Q_OBJECT
public:
    // Where the system information comes from; tests point these at fixtures.
    struct SystemSources
    {
        QString cpuInfo = QStringLiteral("/proc/cpuinfo");
        QString pciDevices = QStringLiteral("/sys/bus/pci/devices");
        QStringList pciIds{QStringLiteral("/usr/share/misc/pci.ids"), QStringLiteral("/usr/share/hwdata/pci.ids")};
    };

    // programDir: the client's program folder; empty means the folder of this program.
    explicit QZip(QObject *parent = nullptr, const QString &programDir = QString());

    void setSystemSources(const SystemSources &sources);

    // Packs once; the archive's full path, or empty when nothing was collected
    // or no archive could be written (then nothing is deleted).
    QString zipLogs();
    void collectLogFiles(QVector<QString> &files) const;
    // The working folders of the running client, found before it was ended:
    // a relative download setting is taken from there as well as from the
    // program folder (where the client's launchers start it).
    void setClientWorkingFolders(const QStringList &folders);
    // Folders whose files are neither packed nor deleted: every existing
    // folder the client can have put materials in for kavolo.ini
    // "downloadpath", conf.json "DownloadDir" and the default "download" folder
    // (the folder a setting names, or for one without its closing "/" each
    // folder beside it whose name starts with its last part, as the system
    // resolves links and ".."), and the classroom program's folder "quenbrix".
    // Absolute; canonical, the classroom folder also in its plain form.
    QStringList foldersLeftAlone() const;
    // True for a collected file that is the client's own log or dump and goes
    // after packing: anything but JSON in the log and dump folders, and
    // "*.log", "*.dmp", "log*.txt" and "websocktlog.txt" at the top of the
    // program folder only (a "*.log" in any other folder stays).
    bool isClientLog(const QString &path) const;
    // One description per display adapter on the PCI bus.
    QVector<QString> gpuInfo() const;
    // The first processor's model name; empty when unknown.
    QString cpuName() const;
    // The client's version: the build's version when the client's executable
    // (empty path: the program folder's "kavolo") exists, else empty.
    QString getFileVersion(const QString &path = QString()) const;
    // The short version of the upload header: 2.7.4.0 gives 2.7.0.
    QString getHeaderVersion() const;
    // The system text that goes into the archive as sys.txt.
    QByteArray systemText() const;

    QString programDir() const { return m_programDir; }
    QString logDir() const;

private:
    bool writeArchive(const QString &path, const QVector<QString> &files) const;

    QString m_programDir;
    QStringList m_clientWorkingFolders;
    SystemSources m_sources;
    // Read once from Qt's system information.
    int m_windowsVersion = 0;
    QString m_buildAbi;
    QString m_buildCpuArchitecture;
    QString m_currentCpuArchitecture;
    QString m_kernelType;
    QString m_kernelVersion;
    QString m_machineHostName;
    QString m_prettyProductName;
    QString m_productType;
    QString m_productVersion;
};
