// The removed-from-class notice on the way into a live lesson: the home window
// asks for the lesson, the lesson record says the teacher removed the pupil,
// and instead of the lesson window the full-window notice runs modally with
// the teacher's reason; its button brings the home window back.
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "home/homewidget.h"
#include "openingfixture.h"
#include "pageviewmain.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>

using kavolo::test::OpeningFixture;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolRecordedLesson;
using zorv::HomeWidget;

namespace {

// The command dispatched to the home window to ask for the live lesson; the fixture's lesson-info
// reply answers it.
const QString kToLive =
    QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})");
constexpr int kWaitMs = 30000;

} // namespace

class TstRemovalNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void notice_data();
    void notice();

private:
    // Started once in initTestCase and shared by both data rows, so each row reopens the home
    // window itself.
    OpeningFixture m_fx;
};

void TstRemovalNotice::initTestCase()
{
    QVERIFY(m_fx.start(false));
}

void TstRemovalNotice::notice_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("screenshot");
    // The first row expects the label's prefix followed by the reason, and it saves a screenshot;
    // the second row gives no reason, so only the prefix shows, and its empty screenshot name
    // skips both the save and the file check.
    QTest::newRow("with a reason") << QStringLiteral("扰乱课堂") << QStringLiteral("踢出原因：扰乱课堂")
                                   << QStringLiteral("liveframe_removal_notice");
    QTest::newRow("without a reason") << QString() << QStringLiteral("踢出原因：") << QString();
}

void TstRemovalNotice::notice()
{
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QFETCH(QString, screenshot);

    HomeWidget *home = m_fx.openHome();
    SchoolLiveLesson::Options options;
    options.outSide = QStringLiteral("1");
    options.outSideReason = reason;
    // This reply must be set before the dispatch, because the notice is chosen from this lesson
    // record with outSide set.
    m_fx.replyLessonInfo(SchoolRecordedLesson::lessonInfoBody(
        SchoolLiveLesson::lessonData(m_fx.server().baseUrl(), options)));

    QString className;
    QSize size;
    bool modal = false;
    bool homeHidden = false;
    QString reasonText;
    OpeningFixture::Modal seen;
    // The handler runs while the notice is open and modal, and it copies everything into locals
    // first, because clicking btnOk at the end closes the notice before the checks below run.
    OpeningFixture::expectModal(&seen, [&](QWidget *notice) {
        className = QString::fromLatin1(notice->metaObject()->className());
        size = notice->size();
        modal = notice->isModal();
        homeHidden = home->isHidden();
        if (auto label = notice->findChild<QLabel *>(QStringLiteral("orderLabel")))
            reasonText = label->text();
        if (!screenshot.isEmpty())
            kavolo::test::saveScreenshot(notice, screenshot);
        OpeningFixture::clickButton(notice, QStringLiteral("btnOk"));
    });
    OpeningFixture::dispatch(kToLive);

    // The handler runs asynchronously, so the class name is polled; once it is set, every other
    // captured value is already filled in.
    QTRY_COMPARE_WITH_TIMEOUT(className, QStringLiteral("zorv::LiveErrorDialog"), kWaitMs);
    QCOMPARE(size, QSize(1280, 720));
    QVERIFY(modal);
    QVERIFY(homeHidden);
    QCOMPARE(reasonText, shown);
    QVERIFY(seen.texts.contains(QStringLiteral("对不起，你被老师踢出课堂")));

    // The button brings the home window back; no lesson opens.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWaitMs);
    QTRY_VERIFY(home->isVisible());
    // The lesson window is never created, so the notice replaced the lesson rather than covering
    // it.
    QVERIFY(!home->m_lessonWindow);
    QTRY_VERIFY(!home->m_lessonOpening);
    if (!screenshot.isEmpty())
        QVERIFY(QFile::exists(QDir(kavolo::test::artifactsDir()).filePath(screenshot + QStringLiteral(".png"))));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstRemovalNotice)
#include "tst_removalnotice.moc"
