// The live quiz window against the school server's stand-in quiz page on a
// real display: the quiz address with its time and flags, one page view reused
// for every page, the messages the page receives, sizing, and the three ways
// the window closes, the confirmation before a courseware page is left, and
// the page bridge on every page the reused view loads.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "common/qmsginfodlg.h"
#include "context/agency.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qh5data.h"
#include "live/livequiz.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolquizpage.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

#include <functional>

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

// The widget's centre in its top-level window.
QPoint centreInWindow(const QWidget *widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

// A person's click at the widget's centre: the event goes to the top-level
// window at that point, so whatever lies on top there gets it.
void clickThroughWindow(const QWidget *widget)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreInWindow(widget));
}

// Answers the modal dialog `dialog` once it is up and exposed by clicking its
// child `button` through its window (or by running `instead`). `clicked` tells
// that the answer went out, `buttonOnTop` that the widget at the button's
// screen point was the button; a dialog left open for long is rejected, so
// that a failing test does not hang.
class ModalAnswer : public QObject
{
public:
    ModalAnswer(QDialog *dialog, const QString &button, std::function<void()> instead = {})
        : m_dialog(dialog)
        , m_button(button)
        , m_instead(std::move(instead))
    {
        m_clock.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::poll);
        m_timer.start();
    }

    bool clicked = false;
    bool buttonOnTop = false;
    bool sawDialog = false;

private:
    void poll()
    {
        if (QApplication::activeModalWidget() != m_dialog || !m_dialog->windowHandle()
            || !m_dialog->windowHandle()->isExposed()) {
            if (m_clock.elapsed() > kPageWaitMs) {
                m_timer.stop();
                if (m_dialog->isVisible())
                    m_dialog->reject();
            }
            return;
        }
        m_timer.stop();
        sawDialog = true;
        if (m_instead) {
            clicked = true;
            m_instead();
            return;
        }
        auto *button = m_dialog->findChild<QPushButton *>(m_button);
        if (!button)
            return;
        buttonOnTop = QApplication::widgetAt(button->mapToGlobal(button->rect().center())) == button;
        clicked = true;
        clickThroughWindow(button);
        // Still open: the click went elsewhere. Close it so the test goes on.
        if (m_dialog->isVisible())
            m_dialog->reject();
    }

    QDialog *m_dialog;
    QString m_button;
    std::function<void()> m_instead;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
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
    void leavingCourseware_data();
    void leavingCourseware();
    void coursewareGoesWhileAsking();
    void bridgeOnEveryPage();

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
    // Page messages go to the dispatcher as in the client, where the context's
    // start connects the two.
    connect(ServerContext::instance()->m_agency, &zorv::Agency::receiveJson, this,
            [](const QString &text) { JsMessageListenerImpl::instance()->onMessage(text); });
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
    // The page still runs a script handed to it after the close, and tells the server: a load
    // the close asked for would have come first and taken that page away.
    QVERIFY(kavolo::test::flushPostedEvents());
    quiz.webView()->implementation()->runJavaScript(QStringLiteral(
        "var marker = new XMLHttpRequest(); marker.open('POST', '/page-bridge/received?page=close-marker');"
        " marker.send('after close');"));
    QVERIFY(m_server.waitFor(
        [&] { return !SchoolPageBridge::received(m_server, QStringLiteral("close-marker")).isEmpty(); }, 30000));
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

void TstLiveQuiz::leavingCourseware_data()
{
    QTest::addColumn<QString>("how");      // "button": the close button over the page; "escape"
    QTest::addColumn<QString>("answer");   // the dialog button clicked
    QTest::addColumn<bool>("quits");
    QTest::newRow("退出") << "button" << "BtnQuit" << true;
    QTest::newRow("取消") << "button" << "BtnCancel" << false;
    QTest::newRow("dialog's close button") << "button" << "Btnclose" << false;
    QTest::newRow("Escape, then 退出") << "escape" << "BtnQuit" << true;
    QTest::newRow("Escape, then 取消") << "escape" << "BtnCancel" << false;
}

void TstLiveQuiz::leavingCourseware()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(bool, quits);

    LiveQuiz quiz;
    // A quiz page has no close button of the window.
    QVERIFY(loadQuizPage(quiz));
    QVERIFY(quiz.coursewareCloseButton()->isHidden());

    const QString h5Path = m_conf.value(QStringLiteral("h5course")).toString();
    QSignalSpy loaded(quiz.webView(), &QCefWebView::loadFinished);
    quiz.handleLoad(m_server.baseUrl());
    QVERIFY(loaded.wait(kPageWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(quiz.webView()->pageUrl().path(), h5Path, kPageWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(&quiz));
    QPushButton *close = quiz.coursewareCloseButton();
    QVERIFY(close->isVisible());
    // Over the page, at the top right corner, and what lies under the pointer there.
    QVERIFY(quiz.rect().contains(close->geometry()));
    QVERIFY(close->geometry().right() > quiz.width() * 3 / 4 && close->geometry().top() < quiz.height() / 4);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::widgetAt(close->mapToGlobal(close->rect().center())),
                              static_cast<QWidget *>(close), 5000);

    QSignalSpy closed(&quiz, &LiveQuiz::signalWebClose);
    QSignalSpy quit(quiz.quitDialog(), &zorv::QMsgInfoDlg::SigQuit);
    ModalAnswer answerer(quiz.quitDialog(), answer);
    if (how == QLatin1String("button")) {
        clickThroughWindow(close);
    } else {
        quiz.activateWindow();
        QTest::keyClick(quiz.windowHandle(), Qt::Key_Escape);
    }
    // The dialog was asked and answered by a click on its button.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.clicked, kPageWaitMs);
    QVERIFY(answerer.sawDialog);
    QVERIFY(answerer.buttonOnTop);
    QTRY_VERIFY_WITH_TIMEOUT(!quiz.quitDialog()->isVisible(), kPageWaitMs);
    QCOMPARE(quit.count(), quits ? 1 : 0);
    QCOMPARE(closed.count(), quits ? 1 : 0);
    if (quits) {
        QVERIFY(quiz.isHidden());
        QVERIFY(close->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(quiz.webView()->pageUrl().toString().startsWith(QStringLiteral("about:blank")),
                                 kPageWaitMs);
        return;
    }
    // Kept: the window, its courseware page and the close button stay.
    QVERIFY(quiz.isVisible());
    QVERIFY(close->isVisible());
    QCOMPARE(quiz.webView()->pageUrl().path(), h5Path);

    // And the same button asks again.
    ModalAnswer again(quiz.quitDialog(), QStringLiteral("BtnQuit"));
    clickThroughWindow(close);
    QTRY_VERIFY_WITH_TIMEOUT(again.clicked, kPageWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kPageWaitMs);
    QVERIFY(quiz.isHidden());
}

// The courseware page closes itself ("H5-Close") while the pupil is asked:
// the question goes with the page, and nothing is quit a second time.
void TstLiveQuiz::coursewareGoesWhileAsking()
{
    LiveQuiz quiz;
    QVERIFY(loadQuizPage(quiz));
    quiz.handleLoad(m_server.baseUrl());
    const QString h5Path = m_conf.value(QStringLiteral("h5course")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(quiz.webView()->pageUrl().path(), h5Path, kPageWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(&quiz));
    QPushButton *close = quiz.coursewareCloseButton();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::widgetAt(close->mapToGlobal(close->rect().center())),
                              static_cast<QWidget *>(close), 5000);

    QSignalSpy closed(&quiz, &LiveQuiz::signalWebClose);
    QSignalSpy quit(quiz.quitDialog(), &zorv::QMsgInfoDlg::SigQuit);
    QSignalSpy finished(quiz.quitDialog(), &QDialog::finished);
    bool askedWhileOpen = false;
    ModalAnswer answerer(quiz.quitDialog(), QString(), [&] {
        askedWhileOpen = quiz.quitDialog()->isVisible();
        emit JsMessageListenerImpl::instance()->signalH5Close(QStringLiteral("{\"oper\":\"H5-Close\"}"));
    });
    clickThroughWindow(close);
    QTRY_VERIFY_WITH_TIMEOUT(answerer.clicked, kPageWaitMs);
    QVERIFY(askedWhileOpen);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPageWaitMs);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!quiz.quitDialog()->isVisible());
    QCOMPARE(quit.count(), 0);
    QCOMPARE(closed.count(), 1);
    QVERIFY(quiz.isHidden());
    QVERIFY(close->isHidden());
}

// The view of the window is reused for every page: each school page it loads
// has the page bridge, whatever the view loaded before (the blank page of a
// class test, "about:blank_", included). Each page asks for the courseware
// record through the bridge, the page dispatcher hands the command to the
// window, and the window's answer reaches the page's recvLocalJson.
void TstLiveQuiz::bridgeOnEveryPage()
{
    SchoolServer other;
    QVERIFY(other.listen());
    QUrl otherPage(other.url(QStringLiteral("/pages/basic.html")));
    // Another site too, not just another port.
    otherPage.setHost(QStringLiteral("localhost"));

    LiveQuiz quiz;
    int answered = 0;
    // Loads a school page, lets it ask for the record tagged `tag` and waits for the answer.
    const auto schoolPageAnswers = [&](const QString &tag) {
        zorv::QH5Data record;
        record.h5_publish_id = tag;
        record.id = answered + 11;
        quiz.handleSetH5Data(record);
        quiz.load(QString());
        quiz.show();
        m_server.queuePageMessages(SchoolQuizPage::kPageName, {QStringLiteral(R"({"oper":"get-h5-course"})")});
        const QString expected = QStringLiteral("{\"oper\":\"h5-course\",\"data\":")
                                 + QString::fromUtf8(QJsonDocument(record.ToJson()).toJson(QJsonDocument::Compact))
                                 + QLatin1Char('}');
        const bool ok = m_server.waitFor([&] { return received().size() > answered; }, kPageWaitMs)
                        && received().value(answered) == expected;
        if (ok)
            ++answered;
        else
            qWarning() << "page" << tag << "got" << received();
        return ok;
    };
    // Loads a page that is no school page and waits until it is shown.
    const auto otherPageLoads = [&](const QString &url, const std::function<void()> &navigate) {
        QSignalSpy loaded(quiz.webView(), &QCefWebView::loadFinished);
        navigate();
        return loaded.wait(kPageWaitMs) && quiz.webView()->pageUrl().toString().startsWith(url);
    };

    QVERIFY(schoolPageAnswers(QStringLiteral("first")));
    // The blank page of a class test, then the ordinary blank page.
    QVERIFY(otherPageLoads(QStringLiteral("about:blank"), [&] { quiz.closeWeb(); }));
    QVERIFY(otherPageLoads(QStringLiteral("about:blank"), [&] { quiz.CreateCefView(QStringLiteral("about:blank")); }));
    QVERIFY(schoolPageAnswers(QStringLiteral("after blank pages")));
    QVERIFY(otherPageLoads(otherPage.toString(), [&] { quiz.CreateCefView(otherPage.toString()); }));
    QVERIFY(schoolPageAnswers(QStringLiteral("after another site")));
    // The class test's blank page straight before a school page.
    QVERIFY(otherPageLoads(QStringLiteral("about:blank"), [&] { quiz.closeWeb(); }));
    QVERIFY(schoolPageAnswers(QStringLiteral("after a class test")));
    QCOMPARE(answered, 4);
    QCOMPARE(quiz.findChildren<QCefWebView *>().size(), 1);

    // Every page command went out once: a last command of the same page is
    // answered right after the four answers, with nothing between them.
    zorv::QH5Data last;
    last.h5_publish_id = QStringLiteral("last");
    quiz.handleSetH5Data(last);
    m_server.queuePageMessages(SchoolQuizPage::kPageName, {QStringLiteral(R"({"oper":"get-h5-course"})")});
    QVERIFY(m_server.waitFor([&] { return received().size() > answered; }, kPageWaitMs));
    QCOMPARE(received().size(), answered + 1);
    QVERIFY(received().last().contains(QStringLiteral("\"h5_publish_id\":\"last\"")));
}

int main(int argc, char *argv[])
{
    // The log of earlier runs is kept.
    kavolo::test::useExecutableFolder();
    zorv::initLogging();
    return kavolo::test::runBrowserTest<TstLiveQuiz>(argc, argv);
}

#include "tst_livequiz.moc"
