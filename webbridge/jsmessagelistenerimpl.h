#pragma once

#include "context/jsmessagelistener.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class QCefWebView;
class QWebEngineView;

namespace zorv {

class ServerContext;

// Appends one entry for a page message to websocktlog.txt beside the program:
// "yyyy-MM-dd hh:mm:ss ddd:\t<text>\r\n\r\n", in UTF-8. Safe from any thread.
void writeMessageLog(const QString &message);

// The page dispatcher: one per process, made on first use and registered once
// with the context's listeners. Every page message is logged and turned into
// the one signal of its page command or websocket room action; the replies to
// "getlessoninfo" and "getcookie" go to every registered school page.
//
// Threads: signals are emitted on the GUI thread; the view lists are guarded
// by m_mutex while a text is sent and while a Chromium view (un)registers.
class JsMessageListenerImpl : public QObject, public JsMessageListener
{
    Q_OBJECT
public:
    static JsMessageListenerImpl *instance();

    bool onMessage(const QString &message) override;
    // Hands the JSON text to every registered page on a school origin,
    // WebEngine pages first. An empty text is dropped.
    void send(QByteArray &text);

signals:
    // Websocket room actions and the first page commands (declared with a
    // result that the dispatcher never reads).
    bool signalLiveNotice(const QJsonValue &data);
    bool signalLiveResponse(const QJsonValue &data);
    bool signalSign(const QJsonValue &data);
    bool signalPublicChat(const QJsonValue &data);
    bool signalDeleteChat(const QJsonValue &data);
    bool signalHandUp(const QJsonValue &data);
    bool signalOpenHandUp(const QJsonValue &data);
    bool signalCloseHandUp(const QJsonValue &data);
    bool signalFlower(const QJsonValue &data);
    bool signalAnswerSheet(const QJsonValue &data);
    bool signalQuestion(const QJsonValue &data);
    bool signalGetQuestion(const QJsonValue &data);
    bool signalQuestionAnswered(const QJsonValue &data);
    bool signalGetAnswerSheet(const QJsonValue &data);
    bool signalQuestionEnd(const QJsonValue &data);
    bool signalShutUp(const QJsonValue &data);
    bool signalShutUpCancel(const QJsonValue &data);
    bool signalOutSide(const QJsonValue &data);
    bool signalRedPackets(const QJsonValue &data);
    bool signalInviteSpeak(const QJsonValue &data);
    bool signalInviteSpeakResponse(const QJsonValue &data);
    bool signalInviteSpeakConfirm(const QJsonValue &data);
    bool signalInviteSpeakMessage(const QJsonValue &data);
    bool signalInviteSpeakClose(const QJsonValue &data);
    bool signalLiveEnd(const QJsonValue &data);
    bool signalLiveStart(const QJsonValue &data);
    bool signalLiveStreamUnpushed(const QJsonValue &data);
    bool signalLessonAsset(const QJsonValue &data);
    bool signalSpecialEffect(const QJsonValue &data);

    bool signalSelectLesson(const QString &message);
    bool signalFullScreen(const QString &message);
    bool signalGoback(const QString &message);
    bool signalSnapshot();

    bool signalToPubLive(const QString &message);
    bool signalToPubRePlay(const QString &message);
    bool signalToPubRecord(const QString &message);
    bool signalTolive(const QString &message);
    bool signalToRecord(const QString &message);
    bool signalToReplay(const QString &message);
    bool signalToLogin();
    bool signalRegister();
    bool signalClose();

    bool signalLogin(const QString &message);
    bool signalDownloadFile(const QString &message);
    bool signalDownloadStatus(const QString &message);
    bool signalOpenDownloadFile(const QString &message);
    bool signalDownloadList(const QString &message);
    bool signalAbortDownload(const QString &message);
    bool signlaLessonAsset(const QJsonValue &message);
    bool signalPlaySound(const QString &message);
    bool signalSetTitle(const QString &message);

    void signalWebType(const QString &message);
    void signalAddVote(const QJsonValue &data);
    void signalGetCookie();
    void signalPreview(const QString &url);
    void signalOpenDetails(const QString &url);
    void signalMinTest(const QString &message);

    void signalPKStart(const QJsonValue &data);
    void signalPKEnd(const QJsonValue &data);
    void signalPKintegral(const QJsonValue &data);
    void signalPKEventclose(const QJsonValue &data);
    void signalH5Courseware(const QJsonValue &data);
    void signalCloseH5Courseware(const QJsonValue &data);
    void signalH5Close(const QString &message);
    void signalH5Refresh(const QString &message);
    void signalGetH5Coures();
    void signalOpenOver();

    void signalOpenUrl(const QString &data);
    void signaltost(const QString &data);
    void signalOpenAbsUrl(const QString &data);
    void signalPrimaryClass(const QString &data);
    void signalNoteOver(const QString &data);
    void signalAnswerResult(const QJsonValue &data);

    // Emitted by the lesson frames on the dispatcher while their video buffers;
    // nothing inside the client listens.
    void signalVideoTensHold();

public:
    // Not owned. The Chromium views come from their registry
    // (QCefWebViewRegistry, kept under m_mutex); zorv::WebView adds and
    // removes itself on the GUI thread without it.
    QList<QWebEngineView *> m_webViews;
    QList<QCefWebView *> m_cefViews;
    QMutex m_mutex;

private:
    JsMessageListenerImpl();
    void registerWithContext();
    void dispatchRoomAction(const QString &action, const QJsonValue &data);
    bool dispatchPageCommand(const QString &oper, const QString &text, const QJsonObject &object);

    // GUI thread only.
    QPointer<ServerContext> m_context;
    bool m_registered = false;
};

} // namespace zorv
