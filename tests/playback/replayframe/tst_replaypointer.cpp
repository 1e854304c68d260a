// The replay frames' control bar comes back when the pointer moves over the
// video, wherever over the picture it moves: also over the centre overlay
// (the end panel in the middle of the picture, the right-column toggle),
// whose widgets would otherwise swallow the move.
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "fakeengine.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolServer;
using zorv::ServerContext;

class TstReplayPointer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moveOverVideoShowsBar_data();
    void moveOverVideoShowsBar();

private:
    SchoolServer m_server;
};

void TstReplayPointer::initTestCase()
{
    zorv::initLogging();
    QVERIFY(m_server.listen());
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    ServerContext *context = ServerContext::instance();
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = QStringLiteral("login-token-pointer");
    context->m_screenState = zorv::ScreenNormal;
}

void TstReplayPointer::moveOverVideoShowsBar_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<QString>("under");
    // The widget under the pointer: the frame's centre (the end panel lies
    // there), the end panel's own child, the right-column toggle's row.
    for (const char *type : {"1", "2"}) {
        const QString variant = QString::fromLatin1(type) == QLatin1String("1") ? "ordinary " : "primary ";
        QTest::newRow(qPrintable(variant + "centre")) << type << "";
        QTest::newRow(qPrintable(variant + "end panel")) << type << "replayWidget";
        QTest::newRow(qPrintable(variant + "toggle row")) << type << "widgetRightCtr";
    }
}

void TstReplayPointer::moveOverVideoShowsBar()
{
    QFETCH(QString, teachType);
    QFETCH(QString, under);
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(
        SchoolReplayLesson::lessonData(m_server.baseUrl(), QStringLiteral("12"), QStringLiteral("7"), options)));
    lesson->teach_type = teachType;

    FakeEngine engine;
    engine.playing = true;
    Stage stage(&engine);
    stage.host->show();
    zorv::ReplayFrameBase *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    QWidget *bar = stage.child<QWidget>("videoContrl");
    // The pointer left the frame: the bar goes.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame, &leave);
    QVERIFY(bar->isHidden());

    QWidget *target = under.isEmpty() ? frame->childAt(frame->rect().center()) : stage.child<QWidget>(qPrintable(under));
    QVERIFY(target);
    const QPoint at = target->rect().center();
    // A move without buttons, delivered as the window system's would be.
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QVERIFY2(!bar->isHidden(), target->objectName().toUtf8().constData());
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayPointer)
#include "tst_replaypointer.moc"
