// The default-password notice against the local school server, on a real X
// display: the masked number, ignored close requests, the report on "知道了"
// and when the notice goes.
#include "context/servercontext.h"
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "core/schoolhosts.h"
#include "dialogtesthelpers.h"
#include "home/qconfirmpwddlg.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace kavolo::test;
using zorv::QConfirmPwdDlg;
using zorv::ServerContext;

namespace {

const QString kSetDefaultPwd = QStringLiteral("/api/student/setDefaultPwd");

} // namespace

// Each slot builds its own QConfirmPwdDlg against the shared SchoolServer and the ServerContext
// singleton, so state left in either one carries over from slot to slot.
class TestConfirmPwd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void maskedNumber_data();
    void maskedNumber();
    void closeRequestsIgnored();
    void knowReportsAndGoesAfterReply_data();
    void knowReportsAndGoesAfterReply();
    void noAddressClosesWithoutRequest();

private:
    // Answers the dialog's HTTP calls and logs each request it gets; it lives for the whole run,
    // so a route set in one test stays until it is replaced.
    SchoolServer m_server;
};

// Points the context's conf at this server and registers its hosts, so the dialog's report reaches
// the local server; the token set here is what the Authorization checks below expect.
void TestConfirmPwd::initTestCase()
{
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    ServerContext *context = ServerContext::instance();
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = QStringLiteral("TOK");
}

// Runs before every test: it restores the conf that noAddressClosesWithoutRequest trims, resets
// the mobile that maskedNumber overwrites and empties the request log, so per-test counts start at
// zero.
void TestConfirmPwd::init()
{
    ServerContext::instance()->m_confJson = m_server.confJson();
    ServerContext::instance()->m_loginStorage.user.mobile = QStringLiteral("13800000000");
    m_server.clearRequests();
}

// The eleven-digit number keeps its first three and last four digits with four stars between
// ("13800000000" gives "138****0000"); the seven-digit one is shown whole; an empty number leaves
// only the label's prefix.
void TestConfirmPwd::maskedNumber_data()
{
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("shown");
    QTest::newRow("eleven") << QStringLiteral("13800000000") << QStringLiteral("手机号： 138****0000");
    QTest::newRow("short") << QStringLiteral("1380000") << QStringLiteral("手机号： 1380000");
    QTest::newRow("empty") << QString() << QStringLiteral("手机号： ");
}

void TestConfirmPwd::maskedNumber()
{
    QFETCH(QString, mobile);
    QFETCH(QString, shown);
    ServerContext::instance()->m_loginStorage.user.mobile = mobile;
    QConfirmPwdDlg notice;
    QCOMPARE(notice.findChild<QLabel *>(QStringLiteral("labelMobile"))->text(), shown);
    // A minimum equal to the maximum means the notice cannot be resized from 444x472.
    QCOMPARE(notice.minimumSize(), QSize(444, 472));
    QCOMPARE(notice.maximumSize(), QSize(444, 472));
    QCOMPARE(notice.windowTitle(), QStringLiteral("Vantrel网校"));
    QVERIFY(notice.windowFlags() & Qt::WindowStaysOnTopHint);
}

void TestConfirmPwd::closeRequestsIgnored()
{
    QConfirmPwdDlg notice;
    notice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notice));
    QVERIFY(saveDialogShot(&notice, QStringLiteral("menu-confirm-password")));
    // close() returning false means the close event was ignored, so the notice stays up.
    QVERIFY(!notice.close());
    QVERIFY(notice.isVisible());
    // What the refused close queued has run.
    QVERIFY(kavolo::test::flushPostedEvents());
    // Ignoring the close must not send the report either.
    QVERIFY(m_server.requests(kSetDefaultPwd).isEmpty());
}

// Both a 200 and a 500 reply must end with the notice deleted, so its going does not depend on the
// status.
void TestConfirmPwd::knowReportsAndGoesAfterReply_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << 200;
    QTest::newRow("server error") << 500;
}

void TestConfirmPwd::knowReportsAndGoesAfterReply()
{
    QFETCH(int, status);
    // The reply is held back a little, so the notice is seen hidden but alive.
    SchoolRoute route = SchoolRoute::json(kSetDefaultPwd, QJsonObject{{QStringLiteral("status_code"), status}}, status);
    // The 400 ms delay opens a window where the notice is already hidden but not yet deleted.
    route.reply.delayMs = 400;
    m_server.setRoute(route);

    // Held in a QPointer on the heap because the notice deletes itself; the pointer turns null
    // then, which the wait further down relies on.
    QPointer<QConfirmPwdDlg> notice = new QConfirmPwdDlg;
    notice->setObjectName(QStringLiteral("QConfirmPwdDlg"));
    // execAnswering runs the notice modally while the lambda presses btnKnow; kNeverModal and
    // kNotClosed are the helper's two failure results.
    const int result = execAnswering(notice, [](QWidget *dialog) { clickChild(dialog, "btnKnow"); });
    QVERIFY(result != kNeverModal && result != kNotClosed);
    // Hidden at once: the modal run ended before the reply came.
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());
    const auto request = m_server.waitForRequest(kSetDefaultPwd);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    // The report has an empty JSON body and carries the raw token, with no prefix, as
    // Authorization.
    QCOMPARE(request->bodyJson(), QJsonObject());
    QCOMPARE(request->header("Authorization"), QByteArray("TOK"));
    // Waits up to 10 s for the self-deletion that follows the delayed reply.
    QTRY_VERIFY_WITH_TIMEOUT(!notice, 10000);
    QCOMPARE(m_server.requests(kSetDefaultPwd).size(), 1);
    // Puts back an immediate 200 reply, since m_server and its routes outlive this test.
    m_server.setRoute(SchoolRoute::json(kSetDefaultPwd, QJsonObject{{QStringLiteral("status_code"), 200}}));
}

void TestConfirmPwd::noAddressClosesWithoutRequest()
{
    // Without the setDefaultPwd entry in the conf the notice has no address to report to.
    ServerContext::instance()->m_confJson.remove(QStringLiteral("setDefaultPwd"));
    QPointer<QConfirmPwdDlg> notice = new QConfirmPwdDlg;
    const int result = execAnswering(notice, [](QWidget *dialog) { clickChild(dialog, "btnKnow"); });
    QVERIFY(result != kNeverModal && result != kNotClosed);
    // The notice still deletes itself even though it had nothing to send.
    QTRY_VERIFY_WITH_TIMEOUT(!notice, 5000);
    // The notice is gone; guards against a report it sent that is still on
    // its way.
    QTest::qWait(200);
    QVERIFY(m_server.requests(kSetDefaultPwd).isEmpty());
}

QTEST_MAIN(TestConfirmPwd)
#include "tst_confirmpwd.moc"
