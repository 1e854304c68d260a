#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "services/qzipex.h"

namespace zorv {

class QDownloadFile;

// Fetches one zip pack at a time by URL into the program folder, unpacks it
// into the chosen folder and signals the end. The end is signalled for every
// finished download, also one that failed or is no zip, so a caller waiting
// for it is never left hanging.
//
// Threads: GUI thread; downloads run on the download worker's thread.
class QThemeManager : public QObject
{
    Q_OBJECT
public:
    // Decides whether a finished pack may be unpacked (path of the saved zip).
    using PackCheck = std::function<bool(const QString &path)>;

    QThemeManager();
    ~QThemeManager() override;

    void DownloadZip(const QString &url, QString fileName);
    void SetUnZipLocalPath(const QString &path);
    // The check asked before unpacking; none unpacks every zip.
    void setPackCheck(PackCheck check);

    // The file name a URL is saved under: its last segment, backslashes read as slashes.
    static QString fileNameOf(const QString &url);

signals:
    void SigUnZipOver(QString szLocalPath);

public slots:
    void handleDownloadOver(QString szLocalPath);

private:
    QDownloadFile *m_downloader = nullptr;
    QZipEx m_zip;
    QString m_unZipPath;
    PackCheck m_check;
};

} // namespace zorv
