/*
 * Routes the JSON messages that pages send to the client and sends replies back to school pages
 * only. onMessage logs each message, then branches on its "oper" member. A "websocket" message
 * carries a classroom action whose data is emitted through that action's signal. Any other oper is
 * looked up in a command table that emits a page signal or answers with lesson info or the cookie.
 * One dispatcher serves all callers; it registers with the server context and keeps a
 * mutex-guarded list of Chromium views that the view registry keeps current, which send reads
 * together with the Qt web views.
 */
#include "webbridge/jsmessagelistenerimpl.h"

#include "cefview/qcefwebview.h"
#include "context/agency.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QTextStream>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace zorv {

namespace {

// Empty for a missing key or a non-string value; {"url":5}, for example, gives an empty url.
QString memberText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Any parse error, empty text or top-level array yields an empty object. Its oper is then empty,
// so no command fires.
QJsonObject parseMessage(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (document.isNull() || error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

} // namespace

void writeMessageLog(const QString &message)
{
    // The static mutex is shared by every caller, so appends from different threads never
    // interleave in websocktlog.txt beside the program.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    // arg with two strings fills the two lowest markers, %1 and %5, in order: the timestamp, a
    // tab, then the message.
    const QString entry = QStringLiteral("%1:\t%5")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd")),
                                   message);
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("websocktlog.txt")));
    // Append mode writes at the end of the file. If the file cannot be opened, the entry is
    // dropped silently.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    QTextStream stream(&file);
    // Room messages are Chinese text; the file stays UTF-8 whatever the locale.
    stream.setCodec("UTF-8");
    // Each entry ends with a blank line in CR LF line endings.
    stream << entry << "\r\n\r\n";
    stream.flush();
    file.close();
}

// Each call runs registerWithContext, but m_registered makes only the first effective call append,
// so the context lists this dispatcher at most once.
JsMessageListenerImpl *JsMessageListenerImpl::instance()
{
    // Function-static initialisation builds the dispatcher once, even when the first calls are
    // concurrent; it is never deleted.
    static JsMessageListenerImpl *dispatcher = new JsMessageListenerImpl;
    dispatcher->registerWithContext();
    return dispatcher;
}

JsMessageListenerImpl::JsMessageListenerImpl()
    : m_context(ServerContext::instance())
{
    // The Chromium views made before the dispatcher, then each one made or gone.
    QCefWebViewRegistry *registry = QCefWebViewRegistry::instance();
    {
        QMutexLocker lock(&m_mutex);
        // Copies the views that already exist; later changes arrive through the two connections
        // below.
        m_cefViews = registry->views();
    }
    // Direct connections run these handlers on whichever thread emits, which is why each one takes
    // the mutex that send also holds.
    connect(registry, &QCefWebViewRegistry::viewAdded, this, [this](QCefWebView *view) {
        QMutexLocker lock(&m_mutex);
        m_cefViews.append(view);
    }, Qt::DirectConnection);
    connect(registry, &QCefWebViewRegistry::viewRemoved, this, [this](QCefWebView *view) {
        QMutexLocker lock(&m_mutex);
        m_cefViews.removeOne(view);
    }, Qt::DirectConnection);
}

void JsMessageListenerImpl::registerWithContext()
{
    // Skips when already registered, or when the server context was null at construction.
    if (m_registered || !m_context)
        return;
    m_context->m_listeners.append(this);
    m_registered = true;
}

bool JsMessageListenerImpl::onMessage(const QString &message)
{
    // Every message is logged before parsing, malformed ones included.
    writeMessageLog(message);
    ZLOG << " --- " << message;

    const QJsonObject object = parseMessage(message);
    const QString oper = memberText(object, QStringLiteral("oper"));
    // A room message looks like {"oper":"websocket","message":{"action":"sign","data":{...}}}. It
    // ends here even when malformed and never reaches the page commands.
    if (oper == QLatin1String("websocket")) {
        const QJsonValue inner = object.value(QStringLiteral("message"));
        if (!inner.isObject())
            return true;
        const QJsonObject room = inner.toObject();
        const QJsonValue data = room.value(QStringLiteral("data"));
        const QJsonValue action = room.value(QStringLiteral("action"));
        // Data that is not an object, such as a string, or a non-string action drops the message.
        if (data.isObject() && action.isString())
            dispatchRoomAction(action.toString(), data);
        return true;
    }
    dispatchPageCommand(oper, message, object);
    // Always reports the message handled, whether or not a command matched.
    return true;
}

void JsMessageListenerImpl::dispatchRoomAction(const QString &action, const QJsonValue &data)
{
    using Self = JsMessageListenerImpl;
    struct Row
    {
        const char *action;
        void (*fire)(Self *, const QJsonValue &);
    };
    // A static table of captureless lambdas, built once. Lookup compares names exactly, case
    // included, and only the first matching row fires; unknown actions are ignored.
    static const Row rows[] = {
        {"live_notice", [](Self *s, const QJsonValue &d) { emit s->signalLiveNotice(d); }},
        {"live_response", [](Self *s, const QJsonValue &d) { emit s->signalLiveResponse(d); }},
        {"sign", [](Self *s, const QJsonValue &d) { emit s->signalSign(d); }},
        {"public_chat", [](Self *s, const QJsonValue &d) { emit s->signalPublicChat(d); }},
        {"delete_chat", [](Self *s, const QJsonValue &d) { emit s->signalDeleteChat(d); }},
        {"hand_up", [](Self *s, const QJsonValue &d) { emit s->signalHandUp(d); }},
        {"open_hand_up", [](Self *s, const QJsonValue &d) { emit s->signalOpenHandUp(d); }},
        {"close_hand_up", [](Self *s, const QJsonValue &d) { emit s->signalCloseHandUp(d); }},
        {"flower", [](Self *s, const QJsonValue &d) { emit s->signalFlower(d); }},
        {"answer_sheet", [](Self *s, const QJsonValue &d) { emit s->signalAnswerSheet(d); }},
        {"question", [](Self *s, const QJsonValue &d) { emit s->signalQuestion(d); }},
        {"get-question", [](Self *s, const QJsonValue &d) { emit s->signalGetQuestion(d); }},
        {"question_answered", [](Self *s, const QJsonValue &d) { emit s->signalQuestionAnswered(d); }},
        {"question_end", [](Self *s, const QJsonValue &d) { emit s->signalQuestionEnd(d); }},
        {"shut_up", [](Self *s, const QJsonValue &d) { emit s->signalShutUp(d); }},
        {"shut_up_cancel", [](Self *s, const QJsonValue &d) { emit s->signalShutUpCancel(d); }},
        {"out_side", [](Self *s, const QJsonValue &d) { emit s->signalOutSide(d); }},
        {"red_packets", [](Self *s, const QJsonValue &d) { emit s->signalRedPackets(d); }},
        {"invite_speak", [](Self *s, const QJsonValue &d) { emit s->signalInviteSpeak(d); }},
        {"invite_speak_response", [](Self *s, const QJsonValue &d) { emit s->signalInviteSpeakResponse(d); }},
        {"invite_speak_confirm", [](Self *s, const QJsonValue &d) { emit s->signalInviteSpeakConfirm(d); }},
        {"invite_speak_message", [](Self *s, const QJsonValue &d) { emit s->signalInviteSpeakMessage(d); }},
        {"live_start", [](Self *s, const QJsonValue &d) { emit s->signalLiveStart(d); }},
        {"live_end", [](Self *s, const QJsonValue &d) { emit s->signalLiveEnd(d); }},
        {"live_stream_unpushed", [](Self *s, const QJsonValue &d) { emit s->signalLiveStreamUnpushed(d); }},
        {"lesson_asset", [](Self *s, const QJsonValue &d) { emit s->signalLessonAsset(d); }},
        {"special_effect", [](Self *s, const QJsonValue &d) { emit s->signalSpecialEffect(d); }},
        {"invite_speak_close", [](Self *s, const QJsonValue &d) { emit s->signalInviteSpeakClose(d); }},
        {"vote", [](Self *s, const QJsonValue &d) { emit s->signalAddVote(d); }},
        {"start_team_pk", [](Self *s, const QJsonValue &d) { emit s->signalPKStart(d); }},
        {"close_team_pk", [](Self *s, const QJsonValue &d) { emit s->signalPKEnd(d); }},
        {"team_pk_integral", [](Self *s, const QJsonValue &d) { emit s->signalPKintegral(d); }},
        {"team_pk_event_close", [](Self *s, const QJsonValue &d) { emit s->signalPKEventclose(d); }},
        {"publish_h5_courseware", [](Self *s, const QJsonValue &d) { emit s->signalH5Courseware(d); }},
        {"close_h5_courseware", [](Self *s, const QJsonValue &d) { emit s->signalCloseH5Courseware(d); }},
        {"answer_sheet_result", [](Self *s, const QJsonValue &d) { emit s->signalAnswerResult(d); }},
    };
    // Names and signals differ in places: "vote" fires signalAddVote and "start_team_pk" fires
    // signalPKStart. This table is the only mapping.
    for (const Row &row : rows) {
        if (action == QLatin1String(row.action)) {
            row.fire(this, data);
            return;
        }
    }
}

// Looks up a non-websocket oper and returns true when a command fired. "get-question" is in both
// tables: here it passes the raw text wrapped as a JSON string, while the room form passes the
// parsed data object.
bool JsMessageListenerImpl::dispatchPageCommand(const QString &oper, const QString &text, const QJsonObject &object)
{
    // What a command hands on: the whole text, the member "url" or "data".
    struct Args
    {
        // Args refers to the caller's text and object and is valid only during the call. member
        // reads one string member: "preview" with {"url":"x"} passes "x", and a non-string url
        // passes an empty string.
        const QString &text;
        const QJsonObject &object;
        QString member(const char *key) const { return memberText(object, QLatin1String(key)); }
    };
    using Self = JsMessageListenerImpl;
    struct Row
    {
        const char *oper;
        void (*fire)(Self *, const Args &);
    };
    static const Row rows[] = {
        {"screenshot", [](Self *s, const Args &) { emit s->signalSnapshot(); }},
        {"getlessoninfo", [](Self *s, const Args &) {
             ServerContext *context = ServerContext::instance();
             // If the server context holds no lesson info yet, nothing is sent.
             if (context->getLessonInfoJson().isEmpty())
                 return;
             // The lesson info goes under "message" as a string, so the page gets
             // {"oper":"lessoninfo","message":"..."}.
             const QJsonObject reply{{QStringLiteral("oper"), QStringLiteral("lessoninfo")},
                                     {QStringLiteral("message"), context->getLessonInfoJson()}};
             QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact);
             ZLOG_AS("zorv::JsMessageListenerImpl::onMessage") << "SSSSSSSSSSSSSSSSSSSSSSEND" << "lessoninfo: " << bytes;
             s->send(bytes);
         }},
        {"getcookie", [](Self *s, const Args &) {
             // The cookie is sent as it stands, then signalGetCookie fires. An empty cookie sends
             // nothing but the signal still fires.
             QByteArray cookie = ServerContext::instance()->getCookie();
             s->send(cookie);
             emit s->signalGetCookie();
         }},
        {"topublive", [](Self *s, const Args &a) { emit s->signalToPubLive(a.text); }},
        {"topubreplay", [](Self *s, const Args &a) { emit s->signalToPubRePlay(a.text); }},
        {"topubrecord", [](Self *s, const Args &a) { emit s->signalToPubRecord(a.text); }},
        {"tolive", [](Self *s, const Args &a) { emit s->signalTolive(a.text); }},
        {"torecord", [](Self *s, const Args &a) { emit s->signalToRecord(a.text); }},
        {"toreplay", [](Self *s, const Args &a) { emit s->signalToReplay(a.text); }},
        {"tologin", [](Self *s, const Args &) { emit s->signalToLogin(); }},
        {"close", [](Self *s, const Args &) { emit s->signalClose(); }},
        {"login", [](Self *s, const Args &a) { emit s->signalLogin(a.text); }},
        {"register", [](Self *s, const Args &) { emit s->signalRegister(); }},
        {"get-question", [](Self *s, const Args &a) { emit s->signalGetQuestion(QJsonValue(a.text)); }},
        {"get-answer-sheet", [](Self *s, const Args &a) { emit s->signalGetAnswerSheet(QJsonValue(a.text)); }},
        {"select-lesson", [](Self *s, const Args &a) { emit s->signalSelectLesson(a.text); }},
        {"fullscreen", [](Self *s, const Args &a) { emit s->signalFullScreen(a.text); }},
        {"goback", [](Self *s, const Args &a) { emit s->signalGoback(a.text); }},
        {"download-file", [](Self *s, const Args &a) { emit s->signalDownloadFile(a.text); }},
        {"download-status", [](Self *s, const Args &a) { emit s->signalDownloadStatus(a.text); }},
        {"open-download-file", [](Self *s, const Args &a) { emit s->signalOpenDownloadFile(a.text); }},
        {"download-list", [](Self *s, const Args &a) { emit s->signalDownloadList(a.text); }},
        {"abort-download", [](Self *s, const Args &a) { emit s->signalAbortDownload(a.text); }},
        {"lesson-asset", [](Self *s, const Args &a) { emit s->signlaLessonAsset(QJsonValue(a.text)); }},
        {"play-sound", [](Self *s, const Args &a) { emit s->signalPlaySound(a.text); }},
        {"set-title", [](Self *s, const Args &a) { emit s->signalSetTitle(a.text); }},
        {"web-type", [](Self *s, const Args &a) { emit s->signalWebType(a.text); }},
        {"preview", [](Self *s, const Args &a) { emit s->signalPreview(a.member("url")); }},
        {"open-details", [](Self *s, const Args &a) { emit s->signalOpenDetails(a.member("url")); }},
        {"minTest", [](Self *s, const Args &a) { emit s->signalMinTest(a.text); }},
        {"H5-Close", [](Self *s, const Args &a) { emit s->signalH5Close(a.text); }},
        {"H5-Refresh", [](Self *s, const Args &a) { emit s->signalH5Refresh(a.text); }},
        {"get-h5-course", [](Self *s, const Args &) { emit s->signalGetH5Coures(); }},
        {"open-end", [](Self *s, const Args &) { emit s->signalOpenOver(); }},
        {"open-resubmit", [](Self *s, const Args &a) { emit s->signalOpenUrl(a.member("data")); }},
        {"toast", [](Self *s, const Args &a) { emit s->signaltost(a.member("data")); }},
        {"open-url-abspath", [](Self *s, const Args &a) { emit s->signalOpenAbsUrl(a.member("data")); }},
        {"open-primary-class", [](Self *s, const Args &a) { emit s->signalPrimaryClass(a.member("data")); }},
        {"NoteOver", [](Self *s, const Args &a) { emit s->signalNoteOver(a.member("data")); }},
    };
    // An empty oper, as from unparseable text, matches no row.
    if (oper.isEmpty())
        return false;
    const Args args{text, object};
    for (const Row &row : rows) {
        if (oper == QLatin1String(row.oper)) {
            row.fire(this, args);
            return true;
        }
    }
    return false;
}

void JsMessageListenerImpl::send(QByteArray &text)
{
    // Empty text sends nothing to either kind of view.
    if (text.isEmpty())
        return;
    ZLOG << text;
    const QString json = QString::fromUtf8(text);
    // Holding the mutex for both loops keeps the Chromium list from changing during a send. The
    // text is converted once, before the lock.
    QMutexLocker lock(&m_mutex);
    // Cookies and lesson data go to the school's own pages only; a page from
    // anywhere else that sits in a view gets nothing.
    for (QWebEngineView *view : qAsConst(m_webViews)) {
        QWebEnginePage *page = view->page();
        // A view without a page is skipped like a page from elsewhere.
        if (!page || !isSchoolUrl(page->url())) {
            ZLOG << "not a school page, nothing sent:" << (page ? page->url() : QUrl());
            continue;
        }
        ZLOG << "send Qt msg:" << text;
        // Qt pages receive the JSON as the string argument of their recvLocalJson script.
        ServerContext::instance()->m_agency->toJS(page, json);
    }
    for (QCefWebView *view : qAsConst(m_cefViews)) {
        if (!isSchoolUrl(view->pageUrl())) {
            ZLOG << "not a school page, nothing sent:" << view->pageUrl();
            continue;
        }
        ZLOG << "send cef msg:" << text;
        // Chromium views get the same JSON through their own send call.
        view->sendJsonToWeb(json);
    }
}

} // namespace zorv
