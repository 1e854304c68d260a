// The page dispatcher on its own: which signal each page command and room
// action raises, with which argument, and the message log beside the program.

#include "context/servercontext.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

using zorv::JsMessageListenerImpl;

namespace {

// What the expected signal carries.
enum class Arg { None, WholeText, WholeValue, Text, Object };

// "oper" is inserted after the extras, so it replaces any "oper" key in extra; command("toast")
// gives {"oper":"toast"}.
QString command(const QString &oper, const QJsonObject &extra = {})
{
    QJsonObject object = extra;
    object.insert(QStringLiteral("oper"), oper);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Nests action and data in the "message" object of a "websocket" command, which is how room
// actions reach the dispatcher in these rows.
QString roomMessage(const QString &action, const QJsonValue &data)
{
    const QJsonObject message{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
    return command(QStringLiteral("websocket"), {{QStringLiteral("message"), message}});
}

// The dispatcher appends its message log to this file beside the program, and messageLog reads it
// back from here.
QString logPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("websocktlog.txt"));
}

} // namespace

// Spies on every signal the dispatcher declares. Each dispatch row clears them, sends one text and
// demands that only the named signal fires, exactly once, with the expected argument.
class TestDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_dispatcher = JsMessageListenerImpl::instance();
        const QMetaObject *meta = m_dispatcher->metaObject();
        // Starting at methodOffset skips QObject's own signals, so only the dispatcher class's
        // signals get spies.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // The "2" prefix is what the SIGNAL() macro puts before a signature, so the const
            // char* QSignalSpy constructor accepts it.
            const QByteArray signature = "2" + method.methodSignature();
            m_spies.emplace_back(method.name(), std::make_unique<QSignalSpy>(m_dispatcher, signature.constData()));
        }
    }

    // Repeated instance() calls must neither register the dispatcher with the server context again
    // nor make a second object.
    void registeredOnce()
    {
        JsMessageListenerImpl::instance();
        JsMessageListenerImpl::instance();
        QCOMPARE(zorv::ServerContext::instance()->m_listeners.count(m_dispatcher), 1);
        QCOMPARE(JsMessageListenerImpl::instance(), m_dispatcher);
    }

    void signalsDeclared()
    {
        // 51 signals with a result, 22 without, plus the lesson frames' one.
        int withResult = 0;
        int plain = 0;
        const QMetaObject *meta = m_dispatcher->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // Only signals returning bool count as having a result; any other return type, void
            // included, counts as plain.
            if (method.returnType() == QMetaType::Bool)
                ++withResult;
            else
                ++plain;
        }
        QCOMPARE(withResult, 51);
        QCOMPARE(plain, 23);
        QVERIFY(meta->indexOfSignal("signalVideoTensHold()") >= 0);
        // moc lists a class's signals before its other methods, so the method at methodOffset is
        // the first signal declared.
        QCOMPARE(meta->method(meta->methodOffset()).name(), QByteArray("signalLiveNotice"));
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("signal"); // empty: nothing may be emitted
        QTest::addColumn<int>("arg");
        QTest::addColumn<QVariant>("value");    // Text and Object rows

        // Each page-command row carries a lesson_id and a Chinese name. The WholeText and
        // WholeValue checks therefore show that the whole untouched text, non-ASCII included, is
        // what the signal carries. The row is named after its oper.
        const auto whole = [](const char *oper, const char *signal, Arg arg) {
            const QString text = command(QLatin1String(oper), {{QStringLiteral("lesson_id"), QStringLiteral("7")},
                                                               {QStringLiteral("n"), QStringLiteral("张三")}});
            QTest::newRow(oper) << text << QByteArray(signal) << int(arg) << QVariant();
        };
        whole("screenshot", "signalSnapshot", Arg::None);
        // An empty signal name means this oper must raise nothing, although it is a known command.
        whole("getlessoninfo", "", Arg::None);
        whole("getcookie", "signalGetCookie", Arg::None);
        whole("topublive", "signalToPubLive", Arg::WholeText);
        whole("topubreplay", "signalToPubRePlay", Arg::WholeText);
        whole("topubrecord", "signalToPubRecord", Arg::WholeText);
        whole("tolive", "signalTolive", Arg::WholeText);
        whole("torecord", "signalToRecord", Arg::WholeText);
        whole("toreplay", "signalToReplay", Arg::WholeText);
        whole("tologin", "signalToLogin", Arg::None);
        whole("close", "signalClose", Arg::None);
        whole("login", "signalLogin", Arg::WholeText);
        whole("register", "signalRegister", Arg::None);
        whole("get-question", "signalGetQuestion", Arg::WholeValue);
        whole("get-answer-sheet", "signalGetAnswerSheet", Arg::WholeValue);
        whole("select-lesson", "signalSelectLesson", Arg::WholeText);
        whole("fullscreen", "signalFullScreen", Arg::WholeText);
        whole("goback", "signalGoback", Arg::WholeText);
        whole("download-file", "signalDownloadFile", Arg::WholeText);
        whole("download-status", "signalDownloadStatus", Arg::WholeText);
        whole("open-download-file", "signalOpenDownloadFile", Arg::WholeText);
        whole("download-list", "signalDownloadList", Arg::WholeText);
        whole("abort-download", "signalAbortDownload", Arg::WholeText);
        whole("lesson-asset", "signlaLessonAsset", Arg::WholeValue);
        whole("play-sound", "signalPlaySound", Arg::WholeText);
        whole("set-title", "signalSetTitle", Arg::WholeText);
        whole("web-type", "signalWebType", Arg::WholeText);
        whole("minTest", "signalMinTest", Arg::WholeText);
        whole("H5-Close", "signalH5Close", Arg::WholeText);
        whole("H5-Refresh", "signalH5Refresh", Arg::WholeText);
        whole("get-h5-course", "signalGetH5Coures", Arg::None);
        whole("open-end", "signalOpenOver", Arg::None);

        // The value mixes non-ASCII, query characters and quotes, and must reach the signal as the
        // same string. preview and open-details read it from "url", and the rest read it from
        // "data".
        const auto member = [](const char *oper, const char *key, const char *signal) {
            const QString value = QStringLiteral("http://127.0.0.1/资料?a=1&b='2'");
            QTest::newRow(oper) << command(QLatin1String(oper), {{QLatin1String(key), value}}) << QByteArray(signal)
                                << int(Arg::Text) << QVariant(value);
        };
        member("preview", "url", "signalPreview");
        member("open-details", "url", "signalOpenDetails");
        member("open-resubmit", "data", "signalOpenUrl");
        member("toast", "data", "signaltost");
        member("open-url-abspath", "data", "signalOpenAbsUrl");
        member("open-primary-class", "data", "signalPrimaryClass");
        member("NoteOver", "data", "signalNoteOver");

        // One object is used for every room action; Object rows compare the signal's QJsonValue
        // against it.
        const QJsonObject data{{QStringLiteral("id"), 12}, {QStringLiteral("text"), QStringLiteral("红包")}};
        const std::pair<const char *, const char *> actions[] = {
            {"live_notice", "signalLiveNotice"},
            {"live_response", "signalLiveResponse"},
            {"sign", "signalSign"},
            {"public_chat", "signalPublicChat"},
            {"delete_chat", "signalDeleteChat"},
            {"hand_up", "signalHandUp"},
            {"open_hand_up", "signalOpenHandUp"},
            {"close_hand_up", "signalCloseHandUp"},
            {"flower", "signalFlower"},
            {"answer_sheet", "signalAnswerSheet"},
            {"question", "signalQuestion"},
            {"get-question", "signalGetQuestion"},
            {"question_answered", "signalQuestionAnswered"},
            {"question_end", "signalQuestionEnd"},
            {"shut_up", "signalShutUp"},
            {"shut_up_cancel", "signalShutUpCancel"},
            {"out_side", "signalOutSide"},
            {"red_packets", "signalRedPackets"},
            {"invite_speak", "signalInviteSpeak"},
            {"invite_speak_response", "signalInviteSpeakResponse"},
            {"invite_speak_confirm", "signalInviteSpeakConfirm"},
            {"invite_speak_message", "signalInviteSpeakMessage"},
            {"live_start", "signalLiveStart"},
            {"live_end", "signalLiveEnd"},
            {"live_stream_unpushed", "signalLiveStreamUnpushed"},
            {"lesson_asset", "signalLessonAsset"},
            {"special_effect", "signalSpecialEffect"},
            {"invite_speak_close", "signalInviteSpeakClose"},
            {"vote", "signalAddVote"},
            {"start_team_pk", "signalPKStart"},
            {"close_team_pk", "signalPKEnd"},
            {"team_pk_integral", "signalPKintegral"},
            {"team_pk_event_close", "signalPKEventclose"},
            {"publish_h5_courseware", "signalH5Courseware"},
            {"close_h5_courseware", "signalCloseH5Courseware"},
            {"answer_sheet_result", "signalAnswerResult"},
        };
        // Row names get a "room " prefix so they stay apart from page-command rows such as
        // "get-question", which maps to the same signal.
        for (const auto &[action, signal] : actions) {
            QTest::newRow(qPrintable(QStringLiteral("room ") + QLatin1String(action)))
                << roomMessage(QLatin1String(action), data) << QByteArray(signal) << int(Arg::Object)
                << QVariant(data);
        }

        // An empty data object still raises the signal, carrying that empty object.
        QTest::newRow("red packet, empty data") << roomMessage(QStringLiteral("red_packets"), QJsonObject{})
                                                << QByteArray("signalRedPackets") << int(Arg::Object)
                                                << QVariant(QJsonObject{});
        // A member that is not a string (an object, a missing key, or the number 5 for preview's
        // url) still raises the signal, with an empty string.
        QTest::newRow("toast, object data")
            << command(QStringLiteral("toast"), {{QStringLiteral("data"), QJsonObject{{QStringLiteral("a"), 1}}}})
            << QByteArray("signaltost") << int(Arg::Text) << QVariant(QString());
        QTest::newRow("toast, no data") << command(QStringLiteral("toast")) << QByteArray("signaltost")
                                        << int(Arg::Text) << QVariant(QString());
        QTest::newRow("preview, numeric url")
            << command(QStringLiteral("preview"), {{QStringLiteral("url"), 5}}) << QByteArray("signalPreview")
            << int(Arg::Text) << QVariant(QString());

        // All of these rows still expect onMessage to return true; only the absence of any signal
        // is checked.
        const auto nothing = [](const char *name, const QString &text) {
            QTest::newRow(name) << text << QByteArray() << int(Arg::None) << QVariant();
        };
        // oper is matched case-sensitively: "Close" raises nothing, while "close" raises
        // signalClose.
        nothing("Close (case)", command(QStringLiteral("Close")));
        nothing("unknown oper", command(QStringLiteral("no-such-command")));
        nothing("empty oper", command(QString()));
        // A non-string oper, a missing oper, empty or non-JSON text, and a top-level array are all
        // ignored without a signal.
        nothing("numeric oper", QStringLiteral("{\"oper\":1}"));
        nothing("no oper", QStringLiteral("{\"data\":\"x\"}"));
        nothing("empty text", QString());
        nothing("not json", QStringLiteral("oper=close"));
        nothing("json array", QStringLiteral("[{\"oper\":\"close\"}]"));
        // A room message needs a string action and an object data; an array, missing data, a
        // numeric action or a plain-text message drops it.
        nothing("room, data array", roomMessage(QStringLiteral("red_packets"), QJsonArray{1, 2}));
        nothing("room, data missing",
                command(QStringLiteral("websocket"),
                        {{QStringLiteral("message"), QJsonObject{{QStringLiteral("action"), QStringLiteral("sign")}}}}));
        nothing("room, numeric action",
                command(QStringLiteral("websocket"),
                        {{QStringLiteral("message"),
                          QJsonObject{{QStringLiteral("action"), 3}, {QStringLiteral("data"), QJsonObject{}}}}}));
        nothing("room, message text",
                command(QStringLiteral("websocket"), {{QStringLiteral("message"), QStringLiteral("sign")}}));
        // The hyphenated "red-packets" is unknown, although "red_packets" is a room action.
        nothing("room, unknown action", roomMessage(QStringLiteral("red-packets"), QJsonObject{}));
        // A room message never falls through to the page commands.
        nothing("room, page command as action", roomMessage(QStringLiteral("close"), QJsonObject{}));
    }

    void dispatch()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, signal);
        QFETCH(int, arg);
        QFETCH(QVariant, value);

        // Spies keep their records across rows, so without clearing them an earlier row's signal
        // would fail the emptiness check here.
        for (auto &entry : m_spies)
            entry.second->clear();
        // onMessage returns true for every row, malformed input included.
        QVERIFY(m_dispatcher->onMessage(message));

        for (auto &[name, spy] : m_spies) {
            // An empty expected name matches no spy, so for those rows every spy must stay empty.
            if (name != signal) {
                QVERIFY2(spy->isEmpty(), name.constData());
                continue;
            }
            QCOMPARE(spy->count(), 1);
            const QList<QVariant> args = spy->first();
            switch (Arg(arg)) {
            case Arg::None:
                QVERIFY(args.isEmpty());
                break;
            case Arg::WholeText:
                QCOMPARE(args.value(0).toString(), message);
                break;
            // The whole message arrives as a string QJsonValue, not parsed into an object.
            case Arg::WholeValue: {
                const QJsonValue got = qvariant_cast<QJsonValue>(args.value(0));
                QVERIFY(got.isString());
                QCOMPARE(got.toString(), message);
                break;
            }
            case Arg::Text:
                QCOMPARE(args.value(0).toString(), value.toString());
                break;
            // Room data arrives as an object QJsonValue equal to the row's data; an empty object
            // compares equal to an empty object.
            case Arg::Object: {
                const QJsonValue got = qvariant_cast<QJsonValue>(args.value(0));
                QVERIFY(got.isObject());
                QCOMPARE(got.toObject(), value.toJsonObject());
                break;
            }
            }
        }
    }

    void messageLog()
    {
        // Removing the log first means the file holds only the prefix written next and the two
        // entries this test makes.
        QFile::remove(logPath());
        QVERIFY(writeLog(QByteArray("earlier entry\r\n\r\n")));
        const QString chinese = QStringLiteral("{\"oper\":\"toast\",\"data\":\"老师：同学们好\"}");
        // An empty message is still logged, as an entry with empty text.
        m_dispatcher->onMessage(QString());
        m_dispatcher->onMessage(chinese);

        QFile file(logPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("earlier entry\r\n\r\n"));
        const QString text = QString::fromUtf8(bytes.mid(17));
        // Two entries: the time, ":\t", the text, an empty line.
        static const QRegularExpression entry(
            QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\S+):\\t(.*?)\\r\\n\\r\\n"),
            QRegularExpression::DotMatchesEverythingOption);
        QRegularExpressionMatch first = entry.match(text);
        QVERIFY(first.hasMatch());
        QCOMPARE(first.captured(2), QString());
        const QDateTime stamp =
            QDateTime::fromString(first.captured(1).left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // The 60-second window allows for a slow run without accepting a stale or malformed stamp.
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(first.captured(1).mid(20), QLocale::system().dayName(stamp.date().dayOfWeek(), QLocale::ShortFormat));
        const QString rest = text.mid(first.capturedLength());
        QRegularExpressionMatch second = entry.match(rest);
        QVERIFY(second.hasMatch());
        QCOMPARE(second.captured(2), chinese); // UTF-8: the Chinese text reads back unchanged
        // The second entry must end exactly at the end of the file, so nothing else was written.
        QCOMPARE(second.capturedLength(), rest.size());
    }

private:
    // WriteOnly truncates any existing file, and the write counts as done only when every byte was
    // written.
    static bool writeLog(const QByteArray &bytes)
    {
        QFile file(logPath());
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    JsMessageListenerImpl *m_dispatcher = nullptr;
    // Filled once in initTestCase, with one owned spy per signal, keyed by the signal's name
    // without parameters.
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

QTEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
