// The demo live lesson's pages in the client's browser view. The chat page
// follows its newest line when lines come in and when the view changes size.
// Leaving full screen at the end of the lesson shrinks the chat's view right
// after the page wrote its last line (the page tells the client of the end
// only after writing it); a page that only scrolls when it writes keeps its
// top in place on the shrink and its last lines below the visible area. The
// courseware page closes its window when the courseware ends: the lesson
// view does not hide it, the page's "H5-Close" does.
#include "browsertestmain.h"
#include "schoolserver/demolive.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace kavolo::test;

namespace {

constexpr int kWaitMs = 30000;
// One answer of the page; a waiting check asks again.
constexpr int kAnswerMs = 5000;
const DemoLiveLesson kLesson{QStringLiteral("2001"), QStringLiteral("第5讲 分数的比较"), QStringLiteral("周老师"), false,
                             QStringLiteral("demo/live-2001.mp4")};
const QByteArray kScript = R"({"classSize": 24, "events": [{"at": 1, "kind": "chat", "text": "同学们好"}]})";

// The chat view in a frame the size the lesson window gives it.
struct ChatFrame
{
    QWidget frame;
    QCefWebView *view = nullptr;

    explicit ChatFrame(const QString &url)
    {
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new QCefWebView(url, &frame);
        layout->addWidget(view);
    }

    QWebEnginePage *page() const
    {
        auto *browser = view->implementation()
                            ? qobject_cast<QWebEngineView *>(view->implementation()->browserWidget())
                            : nullptr;
        return browser ? browser->page() : nullptr;
    }

    // The value of a page expression; invalid when the page did not answer in time.
    QVariant eval(const QString &script) const
    {
        QWebEnginePage *p = page();
        if (!p)
            return {};
        bool done = false;
        QVariant result;
        p->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kAnswerMs))
            return {};
        return result;
    }

    // A line written the way the client's bridge makes the page write one.
    void addLine() const
    {
        view->sendJsonToWeb(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("oper"), QStringLiteral("to-notes")}}).toJson(QJsonDocument::Compact)));
    }

    int lines() const { return eval(QStringLiteral("document.querySelectorAll('#chat .line').length")).toInt(); }

    // The newest line lies wholly within the visible part of the page.
    bool lastLineShown() const
    {
        return eval(QStringLiteral("(function(){var l=document.querySelector('#chat .line:last-child');"
                                   "if(!l)return false;var r=l.getBoundingClientRect();"
                                   "return r.top>=0&&r.bottom<=window.innerHeight;})()"))
            .toBool();
    }

    // The page has taken the frame's size.
    bool pageHasSize(const QSize &size) const
    {
        const QVariantList s = eval(QStringLiteral("[window.innerWidth, window.innerHeight]")).toList();
        return s.size() == 2 && s.at(0).toInt() == size.width() && s.at(1).toInt() == size.height();
    }
};

// The school server with the demo's live routes for kLesson and its short class script.
void startClass(SchoolServer &server, DemoLive &live)
{
    QVERIFY(server.listen());
    QString error;
    QVERIFY2(live.parseScript(kScript, QStringLiteral("short.json"), &error), qPrintable(error));
    live.install(server, {kLesson});
}

} // namespace

class TestDemoChat : public QObject
{
    Q_OBJECT
private slots:
    void followsNewestLine_data();
    void followsNewestLine();
    void coursewareClosesAtItsEnd();
};

void TestDemoChat::followsNewestLine_data()
{
    QTest::addColumn<QSize>("before");
    QTest::addColumn<QSize>("after");
    QTest::addColumn<bool>("lineAfter");

    // Full screen (tall, wide chat) to the window (shorter, narrower: the
    // lines wrap more, so the page also grows).
    QTest::newRow("leaving full screen") << QSize(340, 780) << QSize(240, 500) << false;
    QTest::newRow("shorter only") << QSize(300, 760) << QSize(300, 420) << false;
    QTest::newRow("narrower only") << QSize(360, 600) << QSize(200, 600) << false;
    QTest::newRow("entering full screen") << QSize(240, 500) << QSize(340, 780) << false;
    // A line after the change is followed as before it: the view itself
    // keeps the page's scrolling working.
    QTest::newRow("line after leaving full screen") << QSize(340, 780) << QSize(240, 500) << true;
}

void TestDemoChat::followsNewestLine()
{
    QFETCH(QSize, before);
    QFETCH(QSize, after);
    QFETCH(bool, lineAfter);

    SchoolServer server;
    DemoLive live;
    startClass(server, live);
    if (QTest::currentTestFailed())
        return;
    const QString forum = SchoolConf::json(server.baseUrl()).value(QStringLiteral("Forum")).toString();

    ChatFrame chat(server.url(forum.startsWith(QLatin1String("http")) ? QUrl(forum).path() : forum));
    chat.frame.resize(before);
    chat.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat.frame));
    QTRY_VERIFY_WITH_TIMEOUT(chat.page() && chat.eval(QStringLiteral("typeof window.recvLocalJson")) == QLatin1String("function"),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(chat.pageHasSize(before), kWaitMs);

    // More lines than either size shows, each followed.
    constexpr int kLines = 40;
    for (int i = 0; i < kLines; ++i)
        chat.addLine();
    QTRY_COMPARE_WITH_TIMEOUT(chat.lines(), kLines, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(chat.lastLineShown(), kWaitMs);

    chat.frame.resize(after);
    QTRY_VERIFY_WITH_TIMEOUT(chat.pageHasSize(after), kWaitMs);
    if (lineAfter) {
        chat.addLine();
        QTRY_COMPARE_WITH_TIMEOUT(chat.lines(), kLines + 1, kWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(chat.lastLineShown(), kWaitMs);
}

void TestDemoChat::coursewareClosesAtItsEnd()
{
    SchoolServer server;
    DemoLive live;
    startClass(server, live);
    if (QTest::currentTestFailed())
        return;

    ChatFrame courseware(server.url(SchoolLiveContest::coursewarePath()));
    courseware.frame.resize(640, 400);
    courseware.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&courseware.frame));
    QTRY_VERIFY_WITH_TIMEOUT(courseware.page()
                                 && courseware.eval(QStringLiteral("typeof window.recvLocalJson")) == QLatin1String("function")
                                 && !loadWatchRunning(courseware.view),
                             kWaitMs);
    // What the page sends to the client, kept in the page.
    QCOMPARE(courseware.eval(QStringLiteral("(function(){window.sentToClient=[];var send=window.schoolPage.send;"
                                            "window.schoolPage.send=function(t){window.sentToClient.push(JSON.parse(t).oper);"
                                            "if(send)send(t);};return true;})()")),
             QVariant(true));
    const auto sentClose = [&] {
        return courseware.eval(QStringLiteral("window.sentToClient.filter(function(o){return o==='H5-Close';}).length")).toInt();
    };
    const auto send = [&](const QJsonObject &message) {
        courseware.view->sendJsonToWeb(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };

    // The teacher's courseware: the page fetches it and stays.
    const QJsonObject record{{QStringLiteral("h5_publish_id"), QStringLiteral("h5-1")}, {QStringLiteral("id"), QStringLiteral("1")}};
    send({{QStringLiteral("oper"), QStringLiteral("h5-course")}, {QStringLiteral("data"), record}});
    QVERIFY(server.waitFor([&] { return !server.requests(QStringLiteral("/demo-live/courseware")).isEmpty(); }, kWaitMs));
    QCOMPARE(sentClose(), 0);
    // Its end: the page closes its window, once.
    send({{QStringLiteral("oper"), QStringLiteral("h5-course-end")}, {QStringLiteral("data"), record}});
    QTRY_COMPARE_WITH_TIMEOUT(sentClose(), 1, kWaitMs);
}

int main(int argc, char *argv[])
{
    useExecutableFolder();
    return runBrowserTest<TestDemoChat>(argc, argv);
}

#include "tst_demochat.moc"
