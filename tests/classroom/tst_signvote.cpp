/*
 * Tests the sign-in and vote dialogs against a local SchoolServer: the request each click sends,
 * the picture, sound and animation shown for each reply, and when each window hides or goes away.
 * initTestCase makes the effect files, starts the server and creates the sound spy once. Before
 * each test, init resets the server to its default routes, sets up the classroom context and
 * clears the spy. cleanup deletes the dialogs through QPointer members, so a dialog a test has
 * already deleted is skipped as a null pointer.
 */
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>

#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "classroom/voteresultwnd.h"
#include "classroomfixture.h"
#include "common/commonhelper.h"
#include "common/label.h"
#include "common/notedialog.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "soundspy.h"
#include "testsupport.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::SignDialog;
using zorv::VoteDialog;

namespace {

const QString kSignPath = QStringLiteral("/api/live/sign");
const QString kVotePath = QStringLiteral("/api/live/addVote");

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Leaves integral_num out when points is undefined, which gives the "missing" row a reply without
// that key.
QJsonObject signReply(const QJsonValue &points)
{
    QJsonObject data;
    if (!points.isUndefined())
        data.insert("integral_num", points);
    return QJsonObject{{"status_code", 200}, {"data", data}};
}

// Options are numbered from 1, with string ids, and the vote id is the string "9"; the submit test
// expects it back as the number 9.
QJsonObject voteEvent(int options)
{
    QJsonArray content;
    for (int i = 1; i <= options; ++i)
        content.append(QJsonObject{{"option_id", QString::number(i)}, {"option_name", QStringLiteral("选项%1").arg(i)}});
    return QJsonObject{{"teacher_user_id", 3}, {"teacher_type", "1"}, {"vote_id", "9"}, {"content", content}};
}

// Finds result windows by type among the top-level widgets, since the vote dialog gives the test
// no pointer to its result window.
QList<VoteResultWnd *> resultWindows()
{
    QList<VoteResultWnd *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *result = qobject_cast<VoteResultWnd *>(widget))
            windows.append(result);
    }
    return windows;
}

} // namespace

// The sign-in and vote dialogs against the local school server.
class TestSignVote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signRequest_data();
    void signRequest();
    void signEmptyEventSendsNothing();
    void signConfirmed_data();
    void signConfirmed();
    void signFailure();
    void signDeletedWhileWaiting();

    void voteLayout_data();
    void voteLayout();
    void voteChoosing();
    void voteSubmit_data();
    void voteSubmit();

private:
    SignDialog *makeSign(const QJsonObject &event);

    SchoolServer m_server;
    std::unique_ptr<SoundSpy> m_spy;
    // QPointer members go null when a dialog is deleted elsewhere, which both cleanup and
    // signDeletedWhileWaiting rely on.
    QPointer<SignDialog> m_sign;
    QPointer<VoteDialog> m_vote;
};

void TestSignVote::initTestCase()
{
    QVERIFY(classroom::makeEffectFiles(2));
    QVERIFY(m_server.listen());
    m_spy = std::make_unique<SoundSpy>();
}

void TestSignVote::init()
{
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    classroom::setUpContext(m_server, 1);
    m_spy->clear();
}

void TestSignVote::cleanup()
{
    delete m_sign;
    delete m_vote;
}

SignDialog *TestSignVote::makeSign(const QJsonObject &event)
{
    m_sign = new SignDialog;
    // A 400 ms hide delay lets signConfirmed see the dialog hidden before the 1000 ms grow
    // animation ends.
    m_sign->setHideAfterReplyMs(400);
    // An empty event skips setSignInfo, leaving a dialog with no sign info at all.
    if (!event.isEmpty())
        m_sign->setSignInfo(event);
    m_sign->show();
    return m_sign;
}

void TestSignVote::signRequest_data()
{
    QTest::addColumn<QJsonValue>("signId");
    QTest::addColumn<QString>("sent");
    QTest::newRow("text id") << QJsonValue("s1") << "s1";
    // Only a string sign id is sent as given; the numeric id 17 goes out as an empty string.
    QTest::newRow("numeric id") << QJsonValue(17) << "";
}

void TestSignVote::signRequest()
{
    QFETCH(QJsonValue, signId);
    QFETCH(QString, sent);
    SignDialog *dialog = makeSign({{"teacher_name", "李老师"}, {"sign_id", signId}});
    QCOMPARE(dialog->ui->labelTName->text(), QStringLiteral("李老师开始点名啦"));
    QVERIFY(dialog->ui->signOk->isHidden());
    click(dialog->ui->btnSign);
    click(dialog->ui->btnSign);
    QTRY_COMPARE(m_server.requests(kSignPath).size(), 1);
    const SchoolRequest request = m_server.requests(kSignPath).first();
    // The token and the body values come from the context that init sets up.
    QCOMPARE(request.header("Authorization"), QByteArray("tok"));
    QCOMPARE(request.bodyJson(), QJsonObject({{"lesson_id", "123"},
                                              {"sign_id", sent},
                                              {"student_lesson_token", "t"},
                                              {"student_course_id", "c"}}));
    // The first click's request came; a second click's would have been sent right behind it.
    QTest::qWait(200);
    QCOMPARE(m_server.requests(kSignPath).size(), 1);
}

void TestSignVote::signEmptyEventSendsNothing()
{
    SignDialog *dialog = makeSign({});
    // Neither click sends anything: not the one before any sign info, nor the one after
    // setSignInfo on a dialog made without it.
    click(dialog->ui->btnSign);
    dialog->setSignInfo({{"teacher_name", "李老师"}, {"sign_id", "s1"}});
    click(dialog->ui->btnSign);
    QVERIFY(flushPostedEvents());
    // Both clicks and what they queued have run; guards against a request still on its way.
    QTest::qWait(300);
    QCOMPARE(m_server.requests().size(), 0);
    QVERIFY(dialog->isVisible());
}

void TestSignVote::signConfirmed_data()
{
    QTest::addColumn<QJsonValue>("points");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("award");
    // Only the string "2" counts as points, giving the img_register picture and get_award.wav. A
    // "0", a missing key or the number 2 all give signok with no sound.
    QTest::newRow("points") << QJsonValue("2") << "img_register" << true;
    QTest::newRow("zero") << QJsonValue("0") << "signok" << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "signok" << false;
    QTest::newRow("number") << QJsonValue(2) << "signok" << false;
}

void TestSignVote::signConfirmed()
{
    QFETCH(QJsonValue, points);
    QFETCH(QString, picture);
    QFETCH(bool, award);
    m_server.setRoute(SchoolRoute::json(kSignPath, signReply(points)));
    SignDialog *dialog = makeSign({{"teacher_name", "李老师"}, {"sign_id", "s1"}});
    QSignalSpy due(dialog, &SignDialog::SigAccptSign);
    click(dialog->ui->btnSign);
    QTRY_VERIFY(!dialog->ui->signOk->isHidden());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(dialog->ui->btnSign->isHidden());
    QVERIFY(dialog->ui->label->isHidden());
    QVERIFY(dialog->ui->labelTName->isHidden());
    const QImage expected(zorv::QThemePath::instance()->resourcePath(picture, "png"));
    // The pixmap is matched to the theme picture by size, which tells img_register from signok.
    QCOMPARE(dialog->ui->signOk->pixmap(Qt::ReturnByValue).size(), expected.size());
    auto *grow = dialog->findChild<QPropertyAnimation *>();
    QVERIFY(grow);
    QCOMPARE(grow->propertyName(), QByteArray("geometry"));
    QCOMPARE(grow->duration(), 1000);
    QCOMPARE(grow->easingCurve().type(), QEasingCurve::InCubic);
    // The picture grows over 1000 ms from a 10x10 square at 230,230 to the full 464x392 at 0,50.
    QCOMPARE(grow->startValue().toRect(), QRect(230, 230, 10, 10));
    QCOMPARE(grow->endValue().toRect(), QRect(0, 50, 464, 392));
    QCOMPARE(m_spy->playedNames(), award ? QStringList{"get_award.wav"} : QStringList{});
    if (award)
        QCOMPARE(m_spy->plays().first().volume, 0.8);
    // Hidden after the reply's delay, not after the animation.
    QTRY_VERIFY(!dialog->isVisible());
    // Measured from the moment signOk appeared, the dialog must hide within the 400 ms reply
    // delay, before the animation's second is up.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(due.count(), 1);
    // The animation still reaches its end geometry after the dialog has hidden.
    QTRY_COMPARE(dialog->ui->signOk->geometry(), QRect(0, 50, 464, 392));
}

void TestSignVote::signFailure()
{
    m_server.setRoute(SchoolRoute::json(kSignPath, signReply("2"), 500));
    SignDialog *dialog = makeSign({{"teacher_name", "李老师"}, {"sign_id", "s1"}});
    // A short toast tick lets the toast close soon enough for the wait for no modal widget below.
    dialog->setToastTickMs(100);
    QString text;
    bool hidden = false;
    // Records the toast's text and whether the sign dialog was already hidden at the moment the
    // toast showed.
    answerNextModal([&](QWidget *modal) {
        auto *toast = qobject_cast<zorv::NoteDialog *>(modal);
        QVERIFY(toast);
        text = toast->findChild<QLabel *>()->text();
        hidden = !m_sign->isVisible();
    });
    click(dialog->ui->btnSign);
    QTRY_COMPARE(text, QStringLiteral("网络异常"));
    QVERIFY(hidden);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(dialog->ui->signOk->isHidden());
    QCOMPARE(m_spy->plays().size(), 0);
}

void TestSignVote::signDeletedWhileWaiting()
{
    SignDialog *dialog = makeSign({{"teacher_name", "李老师"}, {"sign_id", "s1"}});
    // Overrides the 400 ms delay set by makeSign, so the pending hide below is the 500 ms one.
    dialog->setHideAfterReplyMs(500);
    click(dialog->ui->btnSign);
    QTRY_VERIFY(!dialog->ui->signOk->isHidden());
    delete m_sign;
    // The 500 ms hide the reply had started has fallen due by now.
    QVERIFY(runTimersDueWithin(800));
    // The dialog stays deleted and the pending hide ran without touching it.
    QVERIFY(m_sign.isNull());
}

void TestSignVote::voteLayout_data()
{
    QTest::addColumn<int>("options");
    QTest::newRow("three") << 3;
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
}

void TestSignVote::voteLayout()
{
    QFETCH(int, options);
    m_vote = new VoteDialog(zorv::QThemePath::instance()->resourcePath("toupiao_bg", "png"));
    QCOMPARE(m_vote->size(), QSize(390, 544));
    QVERIFY(m_vote->windowFlags() & Qt::WindowStaysOnTopHint);
    m_vote->setVoteInfo(voteEvent(options));
    // With three options the dialog is 390x504, the box 310x161 at 40,192 and the send button at y
    // 400. With none they are 384 high, 14 high and y 280.
    QCOMPARE(m_vote->size(), QSize(390, 40 * options + 384));
    QCOMPARE(m_vote->ui->voteWidget->geometry(), QRect(40, 192, 310, 49 * options + 14));
    QCOMPARE(m_vote->ui->sendBtn->geometry(), QRect(124, 40 * options + 280, 140, 40));
    QCOMPARE(m_vote->ui->voteWidget->findChildren<QPushButton *>().size(), options);
}

void TestSignVote::voteChoosing()
{
    m_vote = new VoteDialog(zorv::QThemePath::instance()->resourcePath("toupiao_bg", "png"));
    m_vote->setVoteInfo(voteEvent(3));
    m_vote->show();
    const QList<QPushButton *> buttons = m_vote->ui->voteWidget->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 3);
    // Send stays disabled until an option is chosen.
    QVERIFY(!m_vote->ui->sendBtn->isEnabled());
    click(buttons.at(0));
    QVERIFY(m_vote->ui->sendBtn->isEnabled());
    QCOMPARE(buttons.at(0)->styleSheet(), zorv::styleVoteChosen);
    click(buttons.at(2));
    QCOMPARE(buttons.at(0)->styleSheet(), zorv::styleVoteNormal);
    QCOMPARE(buttons.at(2)->styleSheet(), zorv::styleVoteChosen);
    // A submit without a reply yet: choosing again allows another one.
    m_server.setRoute(SchoolRoute{"POST", kVotePath, false, SchoolReply{200, {}, {}, 0, SchoolReply::Failure::Hang}, {}});
    click(m_vote->ui->sendBtn);
    QVERIFY(!m_vote->ui->sendBtn->isEnabled());
    click(buttons.at(1));
    QVERIFY(m_vote->ui->sendBtn->isEnabled());
    click(m_vote->ui->sendBtn);
    QTRY_COMPARE(m_server.requests(kVotePath).size(), 2);
    // vote_value is the chosen option's id: the third button sends 3, the second sends 2.
    QCOMPARE(m_server.requests(kVotePath).at(0).bodyJson().value("vote_value").toInt(), 3);
    QCOMPARE(m_server.requests(kVotePath).at(1).bodyJson().value("vote_value").toInt(), 2);
}

void TestSignVote::voteSubmit_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("deleteVote");
    QTest::newRow("taken") << 200 << "toupiao_success" << false;
    QTest::newRow("refused") << 500 << "toupiao_fail" << false;
    QTest::newRow("taken, vote deleted") << 200 << "toupiao_success" << true;
}

void TestSignVote::voteSubmit()
{
    QFETCH(int, status);
    QFETCH(QString, picture);
    QFETCH(bool, deleteVote);
    // The vote body carries lesson_id and student_course_id as numbers (123, 456), where the sign
    // body sent strings.
    zorv::ServerContext::instance()->m_lessonInfo->student_course_id = "456";
    m_server.setRoute(SchoolRoute::json(kVotePath, QJsonObject{{"status_code", status}, {"message", "m"}}));
    m_vote = new VoteDialog(zorv::QThemePath::instance()->resourcePath("toupiao_bg", "png"));
    m_vote->setVoteInfo(voteEvent(3));
    m_vote->show();
    click(m_vote->ui->voteWidget->findChildren<QPushButton *>().at(1));
    click(m_vote->ui->sendBtn);
    QTRY_COMPARE(m_server.requests(kVotePath).size(), 1);
    QCOMPARE(m_server.requests(kVotePath).first().bodyJson(), QJsonObject({{"teacher_vote_id", 9},
                                                                          {"vote_value", 2},
                                                                          {"lesson_id", 123},
                                                                          {"student_course_id", 456},
                                                                          {"student_lesson_token", "t"}}));
    QTRY_COMPARE(resultWindows().size(), 1);
    QElapsedTimer clock;
    clock.start();
    VoteResultWnd *result = resultWindows().first();
    QPointer<VoteResultWnd> resultGuard(result);
    QVERIFY(!m_vote->isVisible());
    QCOMPARE(result->size(), QSize(278, 220));
    QVERIFY(result->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(result->isVisible());
    // The pixel at the centre of the 278x220 window tells the success picture from the fail
    // picture.
    const QColor shown = result->grab().toImage().pixelColor(139, 110);
    const QColor expected = QImage(zorv::QThemePath::instance()->resourcePath(picture, "png")).pixelColor(139, 110);
    QCOMPARE(shown, expected);
    // Deleting the vote dialog must not stop the result window from closing itself.
    if (deleteVote)
        delete m_vote;
    // A null guard means the result window was deleted, not only hidden, and no sooner than about
    // 2.7 s after it appeared.
    QTRY_VERIFY_WITH_TIMEOUT(resultGuard.isNull(), 20000);
    QVERIFY2(clock.elapsed() >= 2700, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestSignVote)
#include "tst_signvote.moc"
