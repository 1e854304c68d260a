#pragma once

#include <QObject>
#include <QString>

namespace zorv {

// Downloads files one after the other on a worker thread.
class QDownloadFile : public QObject
{
    Q_OBJECT
public:
    explicit QDownloadFile(QObject *parent = nullptr);
    ~QDownloadFile() override;

    // An empty folder selects the context's Effects folder.
    void setSaveDir(const QString &dir);
    void addTask(const QString &url, const QString &fileName);
    // Clears the run flag and ends the worker thread; returns once it has ended.
    void stop();

signals:
    void SigDownloadOver(const QString &url, const QString &filePath, bool ok);

private:
    QString m_saveDir;
};

} // namespace zorv
