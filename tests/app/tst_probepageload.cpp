// The probe's waitPageLoad step on the real client (kavolo_testable): each
// wait ends with a load of its own, one that began after the step before it
// acted and that no earlier wait took, at the address it names. The home
// window's course page is served here: it goes on to the page the test names,
// and one of its pages loads until the test answers a picture on it.
#include "clientroad.h"
#include "schoolserver/schoolcoursepages.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <memory>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 240000;
const QString kWantedPath = QStringLiteral("/probe-page-load/wanted");

// A picture whose answer the test holds back: the page that shows it goes on
// loading until release().
class HeldPicture
{
public:
    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { m_received += socket->readAll(); });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/held.png").arg(m_server.serverPort()); }
    // The page asked for it.
    bool asked() const { return m_received.contains("GET /held.png"); }
    void release()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
            if (!socket)
                continue;
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_received;
};

// The course page, at SchoolCoursePages::kCourseList?gen=<n> (the client's
// own address is page 1): it asks the test again and again which page to show
// and goes to it once that is a later one. Page `heldPage` shows the held
// picture.
std::shared_ptr<std::atomic<int>> serveCoursePages(SchoolServer &server, int heldPage, const QString &heldUrl)
{
    auto wanted = std::make_shared<std::atomic<int>>(1);
    SchoolRoute page = SchoolRoute::custom(SchoolCoursePages::kCourseList, [heldPage, heldUrl](const SchoolRequest &request) {
        const int shown = qMax(1, request.urlQuery().queryItemValue(QStringLiteral("gen")).toInt());
        const QString picture = shown == heldPage ? QStringLiteral("<img src=\"%1\">").arg(heldUrl) : QString();
        const QString html =
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>courses</title></head>"
                           "<body><p>page %1</p>%2<script>(function(){var shown=%1;function ask(){"
                           "var r=new XMLHttpRequest();r.open('GET','%3?at='+Date.now());"
                           "r.onload=function(){var n=parseInt(r.responseText,10);"
                           "if(n>shown)location.replace('%4?gen='+n);else setTimeout(ask,100);};"
                           "r.onerror=function(){setTimeout(ask,100);};r.send();}ask();})();</script></body></html>")
                .arg(shown)
                .arg(picture, kWantedPath, SchoolCoursePages::kCourseList);
        return SchoolReply::text(html.toUtf8(), "text/html; charset=utf-8");
    });
    page.method = "GET";
    server.setRoute(page);
    server.setRoute(SchoolRoute::custom(kWantedPath, [wanted](const SchoolRequest &) {
        return SchoolReply::text(QByteArray::number(wanted->load()), "text/plain");
    }));
    return wanted;
}

QJsonObject courseLoad()
{
    return probe::waitPageLoad(probe::kHomeWindow, SchoolCoursePages::kCourseList);
}

enum class Stale { TakenByEarlierWait, UnderWayAtStep };

} // namespace

Q_DECLARE_METATYPE(Stale)

class TestProbePageLoad : public QObject
{
    Q_OBJECT

private slots:
    void waitTakesItsOwnLoad_data();
    void waitTakesItsOwnLoad();
};

void TestProbePageLoad::waitTakesItsOwnLoad_data()
{
    QTest::addColumn<Stale>("stale");

    // Two waits after one step: the first takes the course page's first load,
    // the second waits for the next one.
    QTest::newRow("taken by an earlier wait") << Stale::TakenByEarlierWait;
    // Page 2 is still loading (its picture held back) when a step acts; it
    // ends after that step, and the wait after the step waits for page 3.
    QTest::newRow("under way when the step acted") << Stale::UnderWayAtStep;
}

void TestProbePageLoad::waitTakesItsOwnLoad()
{
    QFETCH(Stale, stale);

    ClientRoad road(kRunTimeoutMs);
    QVERIFY(road.prepare());
    HeldPicture held;
    QVERIFY(held.listen());
    const auto wanted = serveCoursePages(road.server, stale == Stale::UnderWayAtStep ? 2 : 0, held.url());

    QJsonArray steps = probe::login();
    steps.append(probe::waitWindow(probe::kHomeWindow));
    const int firstLoad = steps.size();
    steps.append(courseLoad());
    int acted = -1;
    if (stale == Stale::UnderWayAtStep) {
        steps.append(road.gate(QStringLiteral("loading")));
        acted = steps.size();
        steps.append(probe::hover(QStringLiteral("refresh")));
    }
    const int wait = steps.size();
    steps.append(courseLoad());
    QVERIFY(road.start(steps));

    // The first wait: the page the client opened at its own address.
    QVERIFY(road.stepOk(firstLoad));
    const QString firstUrl = road.stepEvent(firstLoad).value(QStringLiteral("url")).toString();
    QVERIFY2(firstUrl.contains(SchoolCoursePages::kCourseList) && !firstUrl.contains(QStringLiteral("gen=")),
             qPrintable(firstUrl));

    if (stale == Stale::UnderWayAtStep) {
        // Page 2 loads, held at its picture; the step acts meanwhile; then
        // page 2 ends, after the step.
        *wanted = 2;
        QVERIFY2(road.waitDuringRun([&] { return held.asked(); }, kRunTimeoutMs), qPrintable(road.runStopped()));
        road.openGate(QStringLiteral("loading"));
        QVERIFY(road.stepOk(acted));
        held.release();
        QJsonObject secondPage;
        QVERIFY2(road.waitDuringRun(
                     [&] {
                         for (const QJsonObject &load : road.folder.probeEvents(QStringLiteral("pageLoad"))) {
                             if (load.value(QStringLiteral("url")).toString().contains(QStringLiteral("gen=2")))
                                 secondPage = load;
                         }
                         return !secondPage.isEmpty();
                     },
                     kRunTimeoutMs),
                 qPrintable(road.runStopped()));
        QVERIFY(secondPage.value(QStringLiteral("ok")).toBool());
        QVERIFY(secondPage.value(QStringLiteral("ms")).toDouble()
                > road.stepEvent(acted).value(QStringLiteral("ms")).toDouble());
    }

    // The wait ends only with the page the test names now.
    const int next = stale == Stale::UnderWayAtStep ? 3 : 2;
    *wanted = next;
    QVERIFY(road.stepOk(wait));
    const QString url = road.stepEvent(wait).value(QStringLiteral("url")).toString();
    QVERIFY2(url.endsWith(QStringLiteral("gen=%1").arg(next)), qPrintable(url));
}

QTEST_GUILESS_MAIN(TestProbePageLoad)
#include "tst_probepageload.moc"
