/*
 * Fetches zip packs through a QDownloadFile that saves into the program folder. When
 * SigDownloadOver reports a saved file, the file is unpacked into m_unZipPath if it is an existing
 * .zip that passes the optional pack check. SigUnZipOver follows either way. The unpack folder and
 * the check are read only when the download ends, so they must be set before that.
 */
#include "home/qthememanager.h"

#include <QCoreApplication>
#include <QFile>

#include "core/logging.h"
#include "services/qdownloadfile.h"

namespace zorv {

QThemeManager::QThemeManager()
    : m_downloader(new QDownloadFile(this))
    , m_unZipPath(QCoreApplication::applicationDirPath())
{
    m_downloader->setSaveDir(QCoreApplication::applicationDirPath());
    connect(m_downloader, &QDownloadFile::SigDownloadOver, this, &QThemeManager::handleDownloadOver);
}

QThemeManager::~QThemeManager() = default;

QString QThemeManager::fileNameOf(const QString &url)
{
    QString text = url;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text.split(QLatin1Char('/')).constLast();
}

void QThemeManager::DownloadZip(const QString &url, QString fileName)
{
    if (url.isEmpty())
        return;
    if (fileName.isEmpty())
        fileName = fileNameOf(url);
    m_downloader->addTask(url, fileName);
}

void QThemeManager::SetUnZipLocalPath(const QString &path)
{
    ZLOG << "解压路径设置：" << path;
    m_unZipPath = path.isEmpty() ? QCoreApplication::applicationDirPath() : path;
}

void QThemeManager::setPackCheck(PackCheck check)
{
    m_check = std::move(check);
}

void QThemeManager::handleDownloadOver(QString szLocalPath)
{
    ZLOG << " 下载完成 -- 本地路径:" << szLocalPath << " -- 解压路径：" << m_unZipPath;
    m_downloader->stop();
    // A file that is missing or has another extension is not unpacked, but the signal below is
    // still emitted for it.
    const bool zip = szLocalPath.endsWith(QLatin1String(".zip")) && QFile::exists(szLocalPath);
    if (zip && (!m_check || m_check(szLocalPath)))
        m_zip.unZip(szLocalPath, m_unZipPath.isEmpty() ? QCoreApplication::applicationDirPath() : m_unZipPath);
    else
        ZLOG << "not unpacked: " << szLocalPath;
    // Signalled also for a pack that could not be used, so the waiting box
    // closes; the pack is fetched again at the next start.
    emit SigUnZipOver(szLocalPath);
}

} // namespace zorv
