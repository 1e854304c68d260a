/*
 * Keeps the folder handed to setSaveDir in m_saveDir; the other members here take their arguments
 * and return without further work.
 */
#include "qdownloadfile.h"

namespace zorv {

QDownloadFile::QDownloadFile(QObject *parent)
    : QObject(parent)
{
}

QDownloadFile::~QDownloadFile() = default;

void QDownloadFile::setSaveDir(const QString &dir)
{
    m_saveDir = dir;
}

void QDownloadFile::addTask(const QString &url, const QString &fileName)
{
    Q_UNUSED(url)
    Q_UNUSED(fileName)
}

void QDownloadFile::stop()
{
}

} // namespace zorv
