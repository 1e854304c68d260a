// The live quiz window against the school server's stand-in quiz page on a
// real display: the quiz address with its time and flags, one page view reused
// for every page, the messages the page receives, sizing, and the three ways
// the window closes.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qh5data.h"
#include "live/livequiz.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolquizpage.h"
#include "schoolserver/schoolserver.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using kavolo::test::SchoolConf;
using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolQuizPage;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::JsMessageListenerImpl;
using zorv::LiveQuiz;
using zorv::ServerContext;

namespace {
constexpr int kPageWaitMs = 20000;
const QString kQuizPath = QStringLiteral("/watch-video/question");
} // namespace

class TstLiveQuiz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void construction();
    void quizAddress_data();
    void quizAddress();
    void oneViewForEveryPage();
    void pageMessages();
    void withoutPage();
    void closing();
    void resize_data();
    void resize();

private:
    // The page's recorded recvLocalJson texts.
    QStringList received() const { return SchoolPageBridge::received(m_server, SchoolQuizPage::kPageName); }
    // Loads the quiz page and waits until its bridge script polls the server.
    bool loadQuizPage(LiveQuiz &quiz);

    SchoolServer m_server;
    QJsonObject m_conf;
};

void TstLiveQuiz::initTestCase()
{
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolQuizPage::route());
    m_conf = m_server.confJson();
    ServerContext::instance()->m_confJson = m_conf;
    // Only the school's own pages reach the bridge.
    zorv::setSchoolHostsFromConfig(m_conf);
}

void TstLiveQuiz::init()
{
    ServerContext::instance()->m_confJson = m_conf;
    ServerContext::instance()->m_screenState = zorv::ScreenNormal;
    m_server.clearRequests();
}

bool TstLiveQuiz::loadQuizPage(LiveQuiz &quiz)
{
    quiz.load(QStringLiteral("{}"));
    quiz.show();
    if (!quiz.webView())
        return false;
    // recvLocalJson exists once the page (with its bridge script) has loaded.
    QSignalSpy loaded(quiz.webView(), &QCefWebView::loadFinished);
    return loaded.wait(kPageWaitMs) && quiz.webView()->pageUrl().path() == kQuizPath;
}

void TstLiveQuiz::construction()
{
    QWidget owner;
    LiveQuiz quiz(&owner);
    QVERIFY(quiz.parentWidget() == nullptr);
    QCOMPARE(quiz.objectName(), QStringLiteral("livequiz"));
    QVERIFY(quiz.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(quiz.minimumSize(), QSize(1280, 720));
    QCOMPARE(quiz.maximumSize(), QSize(1280, 720));
    QCOMPARE(quiz.windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(!quiz.m_isAnswered);
    QVERIFY(!quiz.m_byButton);
    QVERIFY(quiz.webView() == nullptr);
}

void TstLiveQuiz::quizAddress_data()
{
    QTest::addColumn<QString>("quizPath");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("expectedTail");

    QTest::newRow("pushed by the teacher") << kQuizPath << false << false << "&is_answered=0&byButton=0";
    QTest::newRow("reopened, answered") << kQuizPath << true << true << "&is_answered=1&byButton=1";
    QTest::newRow("reopened, not answered") << kQuizPath << false << true << "&is_answered=0&byButton=1";
    QTest::newRow("answered only") << kQuizPath << true << false << "&is_answered=1&byButton=0";
    QTest::newRow("path with a query") << kQuizPath + QStringLiteral("?kind=a") << false << false
                                       << "&is_answered=0&byButton=0";
}

void TstLiveQuiz::quizAddress()
{
    QFETCH(QString, quizPath);
    QFETCH(bool, answered);
    QFETCH(bool, byButton);
    QFETCH(QString, expectedTail);

    ServerContext::instance()->m_confJson.insert(QStringLiteral("Quiz"), quizPath);
    LiveQuiz quiz;
    quiz.m_isAnswered = answered;
    quiz.m_byButton = byButton;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    quiz.load(QStringLiteral("{\"oper\":\"question\"}"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const auto request = m_server.waitForRequest(kQuizPath, kPageWaitMs);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    // <RemoteHost><Quiz>?zotimerv=<now> (& when the path has a query), then the flags.
    const bool hasQuery = quizPath.contains(QLatin1Char('?'));
    const QString prefix = hasQuery ? QStringLiteral("kind=a&zotimerv=") : QStringLiteral("zotimerv=");
    const QString query = request->query;
    QVERIFY2(query.startsWith(prefix), qPrintable(query));
    QVERIFY2(query.endsWith(expectedTail), qPrintable(query));
    bool ok = false;
    const qint64 time = query.mid(prefix.size(), query.size() - prefix.size() - expectedTail.size()).toLongLong(&ok);
    QVERIFY2(ok, qPrintable(query));
    QVERIFY(time >= before && time <= after + 1);
    QCOMPARE(quiz.webView()->parentWidget(), &quiz);
}

void TstLiveQuiz::oneViewForEveryPage()
{
    LiveQuiz quiz;
    QVERIFY(loadQuizPage(quiz));
    QCefWebView *view = quiz.webView();
    QVERIFY(view);
    // The view fills the window.
    QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), quiz.rect(), 5000);

    m_server.clearRequests();
    quiz.m_isAnswered = true;
    quiz.load(QString());
    const auto second = m_server.waitForRequest(kQuizPath, kPageWaitMs);
    QVERIFY(second);
    QVERIFY(second->query.endsWith(QStringLiteral("&is_answered=1&byButton=0")));
    QCOMPARE(quiz.webView(), view);
    QCOMPARE(quiz.findChildren<QCefWebView *>().size(), 1);

    // The courseware page: the host and the h5course path, no time, no flags.
    m_server.clearRequests();
    quiz.handleLoad(m_server.baseUrl());
    const QString h5Path = m_conf.value(QStringLiteral("h5course")).toString();
    const auto h5 = m_server.waitForRequest(h5Path, kPageWaitMs);
    QVERIFY(h5);
    QCOMPARE(h5->query, QString());
    QCOMPARE(quiz.webView(), view);
}

void TstLiveQuiz::pageMessages()
{
    LiveQuiz quiz;
    QVERIFY(loadQuizPage(quiz));

    zorv::QH5Data stored;
    stored.h5_publish_id = QStringLiteral("h5-1");
    stored.mode_url = QStringLiteral("https://h5.example/a");
    stored.id = 7;
    zorv::QH5Data ended = stored;
    ended.h5_publish_id = QStringLiteral("h5-2");
    const auto message = [](const QString &oper, const QJsonObject &data) {
        return QStringLiteral("{\"oper\":\"%1\",\"data\":%2}")
            .arg(oper, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    };

    const QString question = QStringLiteral("{\"oper\":\"question\",\"data\":\"%7B%22a%22%3A%22%E4%B8%AD%22%7D\"}");
    quiz.sendJson(question);
    quiz.handleQuestionAnswer();
    quiz.handleSendMsgToWeb(QStringLiteral("k"), QJsonObject{{QStringLiteral("v"), 1}});
    quiz.handleSetH5Data(stored);
    quiz.sendCloseData(ended);
    // The page command "get-h5-course", from whichever page, is answered with the stored record.
    emit JsMessageListenerImpl::instance()->signalGetH5Coures();

    const QStringList expected{
        question,
        QStringLiteral("{\"oper\":\"question_answered\",\"data\":\"\"}"),
        QStringLiteral("{\"oper\":\"k\",\"data\":{\"v\":1}}"),
        message(QStringLiteral("h5-course-end"), ended.ToJson()),
        message(QStringLiteral("h5-course"), stored.ToJson()),
    };
    QVERIFY(m_server.waitFor([&] { return received().size() >= expected.size(); }, kPageWaitMs));
    QCOMPARE(received(), expected);
}

void TstLiveQuiz::withoutPage()
{
    LiveQuiz quiz;
    quiz.show();
    QVERIFY(QTest::qWaitForWindowExposed(&quiz));
    QSignalSpy closed(&quiz, &LiveQuiz::signalWebClose);
    quiz.sendJson(QStringLiteral("{}"));
    quiz.handleQuestionAnswer();
    quiz.sendCloseData(zorv::QH5Data());
    quiz.handleGetH5Coures();
    // Never opened a page: closeWeb leaves the window as it is.
    quiz.closeWeb();
    QVERIFY(quiz.isVisible());
    QVERIFY(quiz.webView() == nullptr);
    QCOMPARE(closed.count(), 0);
}

void TstLiveQuiz::closing()
{
    LiveQuiz quiz;
    QVERIFY(loadQuizPage(quiz));
    const QUrl quizPage = quiz.webView()->pageUrl();
    QCOMPARE(quizPage.path(), kQuizPath);
    QSignalSpy closed(&quiz, &LiveQuiz::signalWebClose);
    JsMessageListenerImpl *dispatcher = JsMessageListenerImpl::instance();

    // "close" from any page only hides the window.
    emit dispatcher->signalClose();
    QVERIFY(quiz.isHidden());
    QTest::qWait(300);
    QCOMPARE(quiz.webView()->pageUrl(), quizPage);
    QCOMPARE(closed.count(), 0);

    // "H5-Close" blanks the page, hides the window and tells the owner.
    quiz.show();
    emit dispatcher->signalH5Close(QStringLiteral("{\"oper\":\"H5-Close\"}"));
    QVERIFY(quiz.isHidden());
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(quiz.webView()->pageUrl().toString().startsWith(QStringLiteral("about:blank")),
                             kPageWaitMs);

    // closeWeb does the same without the signal.
    quiz.load(QString());
    quiz.show();
    QTRY_COMPARE_WITH_TIMEOUT(quiz.webView()->pageUrl().path(), kQuizPath, kPageWaitMs);
    quiz.closeWeb();
    QVERIFY(quiz.isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(quiz.webView()->pageUrl().toString().startsWith(QStringLiteral("about:blank")),
                             kPageWaitMs);
    QCOMPARE(closed.count(), 1);
}

void TstLiveQuiz::resize_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("state");
    QTest::newRow("screen") << 0 << QSize(1920, 1079) << int(zorv::ScreenFull);
    QTest::newRow("window") << 1 << QSize(1280, 720) << int(zorv::ScreenNormal);
}

void TstLiveQuiz::resize()
{
    QFETCH(int, flag);
    QFETCH(QSize, size);
    QFETCH(int, state);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
    LiveQuiz quiz;
    quiz.setFixedSize(300, 200);
    quiz.handleResize(flag);
    QCOMPARE(quiz.minimumSize(), size);
    QCOMPARE(quiz.maximumSize(), size);
    QCOMPARE(ServerContext::instance()->m_screenState, state);
}

int main(int argc, char *argv[])
{
    // The log of earlier runs is kept.
    kavolo::test::useExecutableFolder();
    zorv::initLogging();
    return kavolo::test::runBrowserTest<TstLiveQuiz>(argc, argv);
}

#include "tst_livequiz.moc"
