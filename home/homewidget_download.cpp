// The home window's side of the lesson-material downloads: the course page's
// four download commands become records for the one download queue, and the
// queue's answers go back to the course page.
#include "home/homewidget.h"

#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "home/downloadserver.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zorv {

// Needs m_downloadServer to exist before it runs: with a null queue the two answer connections are
// never made, and the page's commands would reach a null queue.
void HomeWidget::connectDownloadPage()
{
    JsMessageListenerImpl *dispatcher = JsMessageListenerImpl::instance();
    connect(dispatcher, &JsMessageListenerImpl::signalDownloadFile, this, &HomeWidget::handleDownloadFile);
    connect(dispatcher, &JsMessageListenerImpl::signalDownloadList, this, &HomeWidget::handleDownloadList);
    connect(dispatcher, &JsMessageListenerImpl::signalOpenDownloadFile, this, &HomeWidget::handleOpenDownloadFIle);
    connect(dispatcher, &JsMessageListenerImpl::signalAbortDownload, this, &HomeWidget::handleAbortDownload);
    connect(m_downloadServer, &DownloadServer::signalUpdateStatus, this, &HomeWidget::handleUpdateDownloadStatus);
    connect(m_downloadServer, &DownloadServer::signalUpdateFileList, this, &HomeWidget::handleUpdateDownloadList);
}

// The page's command text is parsed by pageObject, and recordFromPage fills the whole record, URL
// included, before the record joins the queue.
void HomeWidget::handleDownloadFile(QString value)
{
    ZLOG << "进入 handledownload" << value;
    const QJsonObject object = DownloadServer::pageObject(value);
    ZLOG << object;
    m_downloadServer->addFile(DownloadServer::recordFromPage(object));
    ZLOG << "退出";
}

// The page sends an object whose "list" array holds one entry per file. A missing or non-array
// "list" reads as an empty array, so the queue is asked about no files at all.
void HomeWidget::handleDownloadList(QString value)
{
    ZLOG << "进入download list value:" << value;
    const QJsonArray list = DownloadServer::pageObject(value).value(QStringLiteral("list")).toArray();
    QVector<DownloadInfo> infos;
    infos.reserve(list.size());
    for (const QJsonValue &element : list) {
        DownloadInfo info = DownloadServer::recordFromPage(element.toObject());
        // A list asks for states only: nothing in it is ever fetched.
        info.url.clear();
        infos.append(info);
    }
    m_downloadServer->handleGetDownloadList(infos);
}

// Only three fields are read here instead of the full record that recordFromPage builds. Every
// other field keeps DownloadInfo's default, so the queue must find the file by id, lesson and
// name.
void HomeWidget::handleAbortDownload(QString value)
{
    const QJsonObject object = DownloadServer::pageObject(value);
    DownloadInfo info;
    info.id = DownloadServer::pageText(object, QStringLiteral("id"));
    // The page names the lesson "lessonid" in this one command.
    info.lessonId = DownloadServer::pageText(object, QStringLiteral("lessonid"));
    info.name = DownloadServer::pageText(object, QStringLiteral("name"));
    m_downloadServer->abortFile(info);
}

// pageOpType reads from the same page object what is to be done with the file, and the queue gets
// it alongside the record.
void HomeWidget::handleOpenDownloadFIle(QString value)
{
    const QJsonObject object = DownloadServer::pageObject(value);
    m_downloadServer->openDownloadFile(DownloadServer::recordFromPage(object), DownloadServer::pageOpType(object));
}

// The queue's status text goes to the page unchanged; with no course view it is simply dropped.
void HomeWidget::handleUpdateDownloadStatus(QString value)
{
    if (m_courseView)
        m_courseView->sendJsonToWeb(value);
}

// listJson turns the queue's records into the page's JSON. Without a course view the list is still
// logged but never sent.
void HomeWidget::handleUpdateDownloadList(QVector<DownloadInfo> infos)
{
    const QString json = DownloadServer::listJson(infos);
    ZLOG << "qt to web " << json;
    if (m_courseView)
        m_courseView->sendJsonToWeb(json);
    ZLOG << "完成downlaod list";
}

} // namespace zorv
