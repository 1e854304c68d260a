/*
 * Drives the review dialog and a bare host widget on a live display and saves a screenshot of each
 * state after checking sizes and visibility. The one SchoolServer, started in initTestCase with
 * the default routes plus the two avatar routes, serves every slot. Each review slot calls
 * review::setUpLesson on that server before it constructs the Review, and it waits for exposure
 * before any grab.
 */
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include "classroom/qcommentresult.h"
#include "classroom/review.h"
#include "classroom/samplenoteframe.h"
#include "classroomfixture.h"
#include "reviewfixture.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_review.h"

using namespace kavolo::test;
using zorv::QCommentResult;
using zorv::Review;
using zorv::SampleNoteFrame;

namespace {

void click(QWidget *widget)
{
    // Presses at the centre of the widget's own rect, so the click lands inside the button
    // whatever its size.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// The review, its note strip and its reward card on a real X display, kept
// as screenshots for a person to look at.
class TestReviewScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reviewWithBothRows();
    void reviewWithOneRow();
    void noteStripOnWidget();

private:
    SchoolServer m_server;
};

void TestReviewScreens::initTestCase()
{
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    // The major avatar route answers an 80x80 solid PNG, while the assistant route answers an
    // empty body with the same image type.
    m_server.setRoute(SchoolRoute{"GET", review::kMajorAvatarPath, false,
                                  SchoolReply::text(pngBytes(QColor(70, 130, 200), QSize(80, 80)), "image/png"), {}});
    m_server.setRoute(SchoolRoute{"GET", review::kAssistantAvatarPath, false,
                                  SchoolReply::text(QByteArray(), "image/png"), {}});
}

void TestReviewScreens::reviewWithBothRows()
{
    review::setUpLesson(m_server, m_server.baseUrl());
    Review review;
    review.show();
    QVERIFY(QTest::qWaitForWindowExposed(&review));
    // Both avatar labels must hold a picture before the first screenshot, or the grab would show
    // them blank.
    QTRY_VERIFY(!review.ui->label_MajorImg->pixmap(Qt::ReturnByValue).isNull());
    QTRY_VERIFY(!review.ui->label_AssistantImg->pixmap(Qt::ReturnByValue).isNull());
    // With both teacher rows the dialog is 938x744; the one-row lesson below gives 938x500, 244 px
    // shorter, with the assistant widget hidden.
    QCOMPARE(review.size(), QSize(938, 744));
    QVERIFY(review.ui->widget_assistant->isVisible());
    QVERIFY(saveScreenshot(&review, QStringLiteral("review_both_rows_empty")));

    click(review.ui->start3Btn);
    click(review.ui->start5Btn_2);
    review.ui->textEdit->setPlainText(QStringLiteral("老师讲得很清楚。"));
    // Sending without the reply: the reward card comes with a successful one.
    QTimer::singleShot(0, this, [&] { click(review.ui->sendMsgBtn); });
    QTRY_VERIFY_WITH_TIMEOUT(review.findChild<QCommentResult *>(), 30000);
    // The card's layout and polish, queued with its showing, are done before the grab.
    QVERIFY(flushPostedEvents());
    QVERIFY(saveScreenshot(&review, QStringLiteral("review_both_rows_rated_result")));
}

void TestReviewScreens::reviewWithOneRow()
{
    // The extra arguments give a lesson whose review has only the major teacher's row.
    review::setUpLesson(m_server, m_server.baseUrl(), 1, QStringLiteral("2"));
    Review review;
    review.show();
    QVERIFY(QTest::qWaitForWindowExposed(&review));
    QCOMPARE(review.size(), QSize(938, 500));
    QVERIFY(!review.ui->widget_assistant->isVisible());
    click(review.ui->sendMsgBtn); // disabled: nothing happens
    click(review.ui->start2Btn_2);
    // Shows the note directly, and the posted events are flushed so the strip is laid out and
    // visible before it is checked and grabbed.
    review.ShowNote(QStringLiteral("请选择主讲老师满意度"));
    QVERIFY(flushPostedEvents());
    QVERIFY(review.findChild<SampleNoteFrame *>()->isVisible());
    QVERIFY(saveScreenshot(&review, QStringLiteral("review_one_row_note")));
}

void TestReviewScreens::noteStripOnWidget()
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background:rgb(40,60,90);"));
    host.resize(900, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Two strips on the same host: a short text and a long one, the long one moved down to y 200
    // so the screenshot shows both apart.
    auto *shortNote = new SampleNoteFrame(&host);
    shortNote->label()->setText(QStringLiteral("评价失败"));
    shortNote->showOnWidget(&host);
    auto *longNote = new SampleNoteFrame(&host);
    longNote->label()->setText(QStringLiteral("你与老师的互动结束了哟~ 摄像头打开失败，请检查设备后重试"));
    longNote->showOnWidget(&host);
    longNote->move(longNote->x(), 200);
    QVERIFY(flushPostedEvents());
    // The short text leaves the strip at 374x66, while the long text must make it wider than that.
    QCOMPARE(shortNote->size(), QSize(374, 66));
    QVERIFY(longNote->width() > 374);
    QVERIFY(saveScreenshot(&host, QStringLiteral("note_strips")));
}

QTEST_MAIN(TestReviewScreens)
#include "tst_reviewscreens.moc"
