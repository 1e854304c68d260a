#include "tools/logsend/qzip.h"

#include "core/materialfolder.h"
#include "core/settingskeys.h"
#include "tools/shared/cjosnanalyze.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTextStream>

#include <algorithm>
#include <initializer_list>

#include <zip.h>
#include <zlib.h>

namespace {

const QString kLogFolder = QStringLiteral("log");
// Where the crash handler writes its dumps.
const QString kDumpFolder = QStringLiteral("dmp");
// The classroom program's own folder: its files belong to others.
const QString kClassroomFolder = QStringLiteral("quenbrix");
// conf.json keeps the folder the pupil chose as well.
const QString kConfDownloadKey = QStringLiteral("DownloadDir");
const QString kClientName = QStringLiteral("kavolo");
// Files that other programs read and that are no diagnostics: the token the
// client leaves for this program and the installer's list for the uninstaller.
const QStringList kNeverPacked{QStringLiteral("kvtoken.txt"), QStringLiteral("uninstall.txt")};
// Bit 11 of the zip flags: entry names are UTF-8.
constexpr uLong kZipUtf8NamesFlag = 1u << 11;
// Version made by: Unix (3) in the high byte, zip 2.0 in the low one.
constexpr uLong kZipMadeByUnix = (3u << 8) | 20u;
constexpr qint64 kReadChunkBytes = 1024 * 1024;

QVector<QRegularExpression> wildcards(std::initializer_list<const char *> patterns)
{
    QVector<QRegularExpression> list;
    for (const char *pattern : patterns)
        list.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(QLatin1String(pattern)),
                                       QRegularExpression::CaseInsensitiveOption));
    return list;
}

bool matchesAny(const QVector<QRegularExpression> &patterns, const QString &name)
{
    return std::any_of(patterns.cbegin(), patterns.cend(),
                       [&name](const QRegularExpression &p) { return p.match(name).hasMatch(); });
}

// Both paths absolute and clean.
bool liesUnder(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool liesUnderAny(const QStringList &paths, const QStringList &folders)
{
    for (const QString &folder : folders) {
        for (const QString &path : paths) {
            if (liesUnder(path, folder))
                return true;
        }
    }
    return false;
}

void appendOnce(QStringList &list, const QStringList &items)
{
    for (const QString &item : items) {
        if (!item.isEmpty() && !list.contains(item))
            list.append(item);
    }
}

// The existing folders where the client puts materials for a download
// setting, as the system resolves the setting's text. A folder that does not
// exist holds nothing: the client makes every folder it writes into.
void appendMaterialFolders(QStringList &folders, const QString &setting, const QString &workingFolder)
{
    const zorv::MaterialAnchor anchor = zorv::materialAnchor(setting, workingFolder);
    const QString real = QFileInfo(anchor.folder).canonicalFilePath();
    if (real.isEmpty())
        return;
    if (anchor.namePrefix.isEmpty()) {
        appendOnce(folders, {real});
        return;
    }
    // Course folders are named by the setting's last part and the course id;
    // a linked one is left alone where it points as well.
    const QFileInfoList entries =
        QDir(real).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(anchor.namePrefix))
            appendOnce(folders, {entry.absoluteFilePath(), entry.canonicalFilePath()});
    }
}

QString firstLineValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

QString readHexId(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString id = QString::fromLatin1(file.readAll()).trimmed().toLower();
    if (id.startsWith(QLatin1String("0x")))
        id = id.mid(2);
    return id;
}

// "<vendor> <device>" from a pci.ids list; empty when either is not listed.
QString pciName(const QStringList &idLists, const QString &vendor, const QString &device)
{
    for (const QString &path : idLists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        in.setCodec("UTF-8");
        QString line;
        QString vendorName;
        while (in.readLineInto(&line)) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (!line.startsWith(QLatin1Char('\t'))) {
                // A new vendor (or the class section) ends the previous vendor's devices.
                if (!vendorName.isEmpty())
                    break;
                if (line.startsWith(vendor + QLatin1String("  ")))
                    vendorName = line.mid(vendor.size() + 2).trimmed();
            } else if (!vendorName.isEmpty() && !line.startsWith(QLatin1String("\t\t"))
                       && line.mid(1).startsWith(device + QLatin1String("  "))) {
                return vendorName + QLatin1Char(' ') + line.mid(1 + device.size() + 2).trimmed();
            }
        }
        return QString();
    }
    return QString();
}

tm_zip zipTime(const QDateTime &time)
{
    tm_zip date{};
    const QDate day = time.date();
    const QTime clock = time.time();
    date.tm_sec = uInt(clock.second());
    date.tm_min = uInt(clock.minute());
    date.tm_hour = uInt(clock.hour());
    date.tm_mday = uInt(day.day());
    date.tm_mon = uInt(day.month() - 1);
    date.tm_year = uInt(day.year());
    return date;
}

// Entry names carry the absolute path without its leading "/": zip entry
// names must be relative.
QByteArray entryName(const QString &absolutePath)
{
    QString name = QDir::fromNativeSeparators(absolutePath);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name.toUtf8();
}

bool addEntry(zipFile zip, const QByteArray &name, const QDateTime &time, QIODevice *content)
{
    zip_fileinfo info{};
    info.tmz_date = zipTime(time);
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                kZipMadeByUnix, kZipUtf8NamesFlag, 1)
        != ZIP_OK)
        return false;
    bool ok = true;
    while (ok && content && !content->atEnd()) {
        const QByteArray chunk = content->read(kReadChunkBytes);
        if (chunk.isEmpty())
            break;
        ok = zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

QZip::QZip(QObject *parent, const QString &programDir)
    : QObject(parent)
    , m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
    // No Windows version here: the code stays 0.
    , m_windowsVersion(0)
    , m_buildAbi(QSysInfo::buildAbi())
    , m_buildCpuArchitecture(QSysInfo::buildCpuArchitecture())
    , m_currentCpuArchitecture(QSysInfo::currentCpuArchitecture())
    , m_kernelType(QSysInfo::kernelType())
    , m_kernelVersion(QSysInfo::kernelVersion())
    , m_machineHostName(QSysInfo::machineHostName())
    , m_prettyProductName(QSysInfo::prettyProductName())
    , m_productType(QSysInfo::productType())
    , m_productVersion(QSysInfo::productVersion())
{
}

void QZip::setSystemSources(const SystemSources &sources)
{
    m_sources = sources;
}

QString QZip::logDir() const
{
    return QDir(m_programDir).filePath(kLogFolder);
}

void QZip::setClientWorkingFolders(const QStringList &folders)
{
    m_clientWorkingFolders = folders;
}

QStringList QZip::foldersLeftAlone() const
{
    const QDir program(m_programDir);
    QStringList workingFolders{program.absolutePath()};
    appendOnce(workingFolders, m_clientWorkingFolders);
    QStringList settings;
    const QString chosen = QSettings(program.filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat)
                               .value(zorv::SettingsKey::kDownloadPath)
                               .toString();
    if (zorv::isDownloadSettingSet(chosen))
        settings.append(chosen);
    const QString confFolder = CJosnAnalyze(m_programDir).GetValue(kConfDownloadKey);
    if (!confFolder.isEmpty())
        settings.append(confFolder);
    QStringList folders;
    for (const QString &working : qAsConst(workingFolders)) {
        appendMaterialFolders(folders, zorv::defaultDownloadFolder(working), working);
        for (const QString &setting : qAsConst(settings))
            appendMaterialFolders(folders, setting, working);
    }
    const QString classroom = QDir::cleanPath(program.absoluteFilePath(kClassroomFolder));
    appendOnce(folders, {classroom, QFileInfo(classroom).canonicalFilePath()});
    return folders;
}

bool QZip::isClientLog(const QString &path) const
{
    const QString relative = QDir(m_programDir).relativeFilePath(QFileInfo(path).absoluteFilePath());
    if (relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return false;
    const int slash = relative.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        static const QVector<QRegularExpression> logNames = wildcards({"log*.txt", "websocktlog.txt", "*.log", "*.dmp"});
        return matchesAny(logNames, relative);
    }
    const QString top = relative.left(slash);
    // Files whose complete suffix is exactly "json" stay even there.
    return (top == kLogFolder || top == kDumpFolder) && QFileInfo(path).completeSuffix() != QLatin1String("json");
}

void QZip::collectLogFiles(QVector<QString> &files) const
{
    files.clear();
    static const QVector<QRegularExpression> patterns = wildcards({"*.dmp", "*.log", "*.txt", "*.json"});
    const QString program = QDir::cleanPath(QDir(m_programDir).absolutePath());
    const QString canonicalProgram = QFileInfo(program).canonicalFilePath();
    // A download folder chosen as the program folder (or above it) still holds
    // its materials in course folders only: the files of the program folder
    // itself and the client's own logs are no materials.
    QStringList inside;
    QStringList enclosing;
    for (const QString &folder : foldersLeftAlone())
        (liesUnderAny({program, canonicalProgram}, {folder}) ? enclosing : inside).append(folder);
    // Without QDir::Hidden the walk neither lists nor enters hidden entries;
    // without FollowSymlinks it does not enter linked folders.
    QDirIterator it(m_programDir, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile() || info.isHidden() || kNeverPacked.contains(info.fileName()))
            continue;
        if (!matchesAny(patterns, info.fileName()))
            continue;
        const QStringList forms{info.absoluteFilePath(), info.canonicalFilePath()};
        const bool besideProgram = QFileInfo(info.absolutePath()).canonicalFilePath() == canonicalProgram;
        if (liesUnderAny(forms, inside)
            || (liesUnderAny(forms, enclosing) && !besideProgram && !isClientLog(info.absoluteFilePath())))
            continue;
        files.append(info.absoluteFilePath());
    }
}

QString QZip::cpuName() const
{
    return firstLineValue(m_sources.cpuInfo, QStringLiteral("model name"));
}

QVector<QString> QZip::gpuInfo() const
{
    QVector<QString> adapters;
    const QDir devices(m_sources.pciDevices);
    const QStringList entries = devices.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QDir device(devices.filePath(entry));
        // Class 0x03xxxx: display controllers.
        if (!readHexId(device.filePath(QStringLiteral("class"))).startsWith(QLatin1String("03")))
            continue;
        const QString vendorId = readHexId(device.filePath(QStringLiteral("vendor")));
        const QString deviceId = readHexId(device.filePath(QStringLiteral("device")));
        QString description = pciName(m_sources.pciIds, vendorId, deviceId);
        if (description.isEmpty())
            description = QStringLiteral("PCI %1:%2").arg(vendorId, deviceId);
        qDebug() << "Description: " << description;
        adapters.append(description);
    }
    return adapters;
}

QString QZip::getFileVersion(const QString &path) const
{
    const QString executable = path.isEmpty() ? QDir(m_programDir).filePath(kClientName) : path;
    // The client carries no version resource; the build's version stands for it.
    return QFileInfo::exists(executable) ? QStringLiteral(KAVOLO_VERSION) : QString();
}

QString QZip::getHeaderVersion() const
{
    const QString version = getFileVersion();
    if (version.isEmpty())
        return QString();
    const QStringList parts = version.split(QLatin1Char('.'));
    QString header;
    for (int i = 0; i < parts.size() && i < 2; ++i)
        header += parts.at(i) + QLatin1Char('.');
    if (header.endsWith(QLatin1Char('.')))
        header += QLatin1Char('0');
    return header;
}

QByteArray QZip::systemText() const
{
    const QString cpu = cpuName();
    qDebug() << "CPU名称：" << cpu;
    QString gpus;
    const QVector<QString> adapters = gpuInfo();
    for (const QString &adapter : adapters)
        gpus += adapter + QStringLiteral(" -- ");
    const QStringList lines{m_buildAbi,
                            m_buildCpuArchitecture,
                            m_currentCpuArchitecture,
                            m_kernelType,
                            m_kernelVersion,
                            m_machineHostName,
                            m_prettyProductName,
                            m_productType,
                            m_productVersion,
                            QString::number(m_windowsVersion),
                            QStringLiteral(" CPUINFO:") + cpu,
                            QStringLiteral(" GPUINFO:") + gpus};
    return lines.join(QStringLiteral("\r\n")).toLocal8Bit();
}

bool QZip::writeArchive(const QString &path, const QVector<QString> &files) const
{
    const QByteArray sysText = systemText();
    // Written under a temporary name and renamed: the archive is whole or absent.
    const QString part = QFileInfo(path).dir().filePath(QStringLiteral(".") + QFileInfo(path).fileName()
                                                        + QStringLiteral(".part"));
    QFile::remove(part);
    zipFile zip = zipOpen64(QFile::encodeName(part).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        qDebug() << "cannot write the archive" << part;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray sysCopy = sysText;
    QBuffer sysBuffer(&sysCopy);
    sysBuffer.open(QIODevice::ReadOnly);
    bool ok = addEntry(zip, entryName(QDir(logDir()).filePath(QStringLiteral("sys.txt"))), now, &sysBuffer);
    for (const QString &file : files) {
        if (!ok)
            break;
        const QFileInfo info(file);
        if (!info.exists())
            continue;
        QFile in(file);
        // A file that cannot be opened still gets its (empty) entry.
        const bool opened = in.open(QIODevice::ReadOnly);
        ok = addEntry(zip, entryName(info.absoluteFilePath()), info.lastModified(), opened ? &in : nullptr);
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok || !QFile::exists(part)) {
        QFile::remove(part);
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QString QZip::zipLogs()
{
    QVector<QString> files;
    collectLogFiles(files);
    if (files.isEmpty())
        return QString();
    QDir(m_programDir).mkdir(kLogFolder);
    if (!QFileInfo(logDir()).isDir()) {
        qDebug() << "no log folder" << logDir();
        return QString();
    }
    const QString archive = QDir(logDir()).filePath(
        getFileVersion() + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"))
        + QStringLiteral(".zip"));
    // Nothing is deleted unless it is safely in the archive.
    if (!writeArchive(archive, files))
        return QString();
    // Only the client's own logs and dumps go; other texts and JSON files that
    // were packed are read by someone and stay.
    for (const QString &path : qAsConst(files)) {
        if (!isClientLog(path))
            continue;
        QFile file(path);
        const bool removed = file.remove();
        qDebug() << "删除文件：" << path << " -- " << file.errorString() << " -- " << removed;
    }
    return QFileInfo::exists(archive) ? archive : QString();
}
