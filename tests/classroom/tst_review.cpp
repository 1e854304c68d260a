/*
 * Qt Test suite that drives the Review dialog, its SampleNoteFrame note strip and its
 * QCommentResult reward card against two local SchoolServer instances. initTestCase removes the
 * old log file, starts logging and opens both servers. Before each test, init resets both servers,
 * reinstalls the default routes on the main one and sets up a lesson whose avatar base URL is the
 * main server; tests that need another lesson call review::setUpLesson again. The helpers in the
 * anonymous namespace click widgets at their centre, read a star row as a Y/G string and collect
 * the texts of visible note strips, so checks go through the widgets as a user would see them.
 */
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "classroom/qcommentresult.h"
#include "classroom/review.h"
#include "classroom/samplenoteframe.h"
#include "classroomfixture.h"
#include "common/commonhelper.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoncommentdata.h"
#include "reviewfixture.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_qcommentresult.h"
#include "ui_review.h"

using namespace kavolo::test;
using zorv::QCommentResult;
using zorv::Review;
using zorv::SampleNoteFrame;

namespace {

// Clicks with the left button and no modifiers at the centre of the widget's own rectangle, so the
// click lands inside a button of any size.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The main teacher's five star buttons, in order, so index i is the rating i + 1; missingRating
// and rowLook depend on this order.
QList<QPushButton *> majorStars(Review &review)
{
    return {review.ui->start1Btn, review.ui->start2Btn, review.ui->start3Btn, review.ui->start4Btn,
            review.ui->start5Btn};
}

// Same order for the second row, the buttons whose names end in _2.
QList<QPushButton *> assistantStars(Review &review)
{
    return {review.ui->start1Btn_2, review.ui->start2Btn_2, review.ui->start3Btn_2, review.ui->start4Btn_2,
            review.ui->start5Btn_2};
}

// "YYYGG" for a row: lit stars as Y, grey ones as G.
QString rowLook(const QList<QPushButton *> &stars)
{
    QString look;
    // Each button adds one letter in row order, so a row always gives five letters and a rating of
    // n shows n leading Y.
    for (const QPushButton *star : stars)
        look += review::isLitStar(star) ? QLatin1Char('Y') : QLatin1Char('G');
    return look;
}

// Texts of the note strips anywhere under owner, since findChildren searches recursively.
// isVisibleTo ignores whether owner itself is on screen, so this also works on a dialog that was
// never shown. Hidden or deleted strips drop out, so the list is empty once a strip has gone.
QStringList noteTexts(QWidget *owner)
{
    QStringList texts;
    for (SampleNoteFrame *note : owner->findChildren<SampleNoteFrame *>()) {
        if (note->isVisibleTo(owner))
            texts.append(note->label()->text());
    }
    return texts;
}

// Joins count copies of piece; a count of zero or less gives an empty string.
QString repeated(const QString &piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

// The note strip, the lesson review and its reward card against the local
// school server.
class TestReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noteStripPlacement_data();
    void noteStripPlacement();
    void noteStripWithoutTarget();

    void reviewLayout_data();
    void reviewLayout();
    void avatarRequests_data();
    void avatarRequests();

    void commentCut_data();
    void commentCut();
    void starRows();
    void resetInputKeepsRatings();

    void missingRating_data();
    void missingRating();
    void sendAndSucceed_data();
    void sendAndSucceed();
    void sendFails_data();
    void sendFails();
    void waysOutAccept_data();
    void waysOutAccept();
    void logHidesLessonToken();

private:
    // Serves the lesson, the comment path and, by default, both avatar paths.
    SchoolServer m_server;
    // A second host, so avatars can come from an address that is not the school's base URL.
    SchoolServer m_otherHost;
};

void TestReview::initTestCase()
{
    // Removed before logging starts, so logHidesLessonToken only reads what this run wrote; a
    // failed listen aborts the whole suite.
    QDir().remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    QVERIFY(m_server.listen());
    QVERIFY(m_otherHost.listen());
}

void TestReview::init()
{
    m_server.reset();
    m_otherHost.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    // Default lesson for every test: live play, avatars served by the main server.
    review::setUpLesson(m_server, m_server.baseUrl());
}

void TestReview::noteStripPlacement_data()
{
    // An empty text means "grow it until it measures 500 px", which forces the wide branch of the
    // width rule.
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QString>("text");
    QTest::newRow("short text") << QSize(938, 744) << QStringLiteral("评价失败");
    QTest::newRow("text of 500 px") << QSize(938, 744) << QString();
    QTest::newRow("low target") << QSize(600, 40) << QStringLiteral("评价失败");
}

void TestReview::noteStripPlacement()
{
    QFETCH(QSize, target);
    QFETCH(QString, text);

    QWidget host;
    host.resize(target);
    auto *note = new SampleNoteFrame(&host);
    // The strip is a frameless child widget, not its own window, and stays hidden until
    // showOnWidget.
    QVERIFY(!note->isWindow());
    QCOMPARE(note->windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
    QVERIFY(note->isHidden());

    // The text is measured with the font of the label as drawn (its style).
    note->label()->ensurePolished();
    const QFontMetrics metrics(note->label()->font());
    // A pixel size of 24 confirms the style sheet has been applied; measuring before
    // ensurePolished would use the default font and give the wrong width.
    QCOMPARE(note->label()->font().pixelSize(), 24);
    if (text.isEmpty()) {
        // One character at a time, so the text ends just over 500 px wide.
        while (metrics.boundingRect(text).width() < 500)
            text += QStringLiteral("评");
    }
    note->label()->setText(text);
    const int textWidth = metrics.boundingRect(text).width();
    // Width is the text width plus 100, with 374 as the minimum: any text up to 374 px gives 374,
    // and a 500 px text gives 600.
    const int width = textWidth > 374 ? textWidth + 100 : 374;

    note->showOnWidget(&host);
    QVERIFY(note->isVisibleTo(&host));
    QCOMPARE(note->size(), QSize(width, 66));
    QCOMPARE(note->innerFrame()->size(), QSize(width, 66));
    // Centred on the target. For 938×744 and width 600 this is (169, 339); for 600×40 and width
    // 374, x is 113 and (40 - 66) / 2 truncates to -13, which qAbs turns into 13.
    QCOMPARE(note->pos(), QPoint((target.width() - width) / 2, qAbs((target.height() - 66) / 2)));
    // On a target lower than the strip it is pushed down, not up above the top edge.
    if (target.height() == 40)
        QCOMPARE(note->y(), 13);
}

void TestReview::noteStripWithoutTarget()
{
    // With no target the strip keeps its current place and the minimum width, even for a text 20
    // pieces long, so sizing to the text only happens when a target is given.
    QWidget host;
    host.resize(300, 200);
    auto *note = new SampleNoteFrame(&host);
    note->label()->setText(repeated(QStringLiteral("很长的提示"), 20));
    note->move(7, 9);
    note->showOnWidget(nullptr);
    QVERIFY(note->isVisibleTo(&host));
    QCOMPARE(note->pos(), QPoint(7, 9));
    QCOMPARE(note->size(), QSize(374, 66));
}

void TestReview::reviewLayout_data()
{
    // In these rows the assistant row shows only when hasAssistant is "1" and the play type is
    // live, or it is a replay with two teacher videos.
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("hasAssistant");
    QTest::addColumn<int>("teacherVideos");
    QTest::addColumn<bool>("assistantRow");
    QTest::newRow("live, assistant 2") << 1 << "2" << 0 << false;
    QTest::newRow("recorded") << 2 << "1" << 0 << false;
    QTest::newRow("replay, one teacher video") << 3 << "1" << 1 << false;
    QTest::newRow("replay, two teacher videos") << 3 << "1" << 2 << true;
    QTest::newRow("replay, two videos, assistant 2") << 3 << "2" << 2 << false;
    QTest::newRow("live, assistant 1") << 1 << "1" << 0 << true;
}

void TestReview::reviewLayout()
{
    QFETCH(int, playType);
    QFETCH(QString, hasAssistant);
    QFETCH(int, teacherVideos);
    QFETCH(bool, assistantRow);
    // Replaces the lesson that init set up with this row's play type, assistant flag and video
    // count.
    review::setUpLesson(m_server, m_server.baseUrl(), playType, hasAssistant, teacherVideos);

    Review review;
    // The dialog and its inner frame are taller when the assistant row is shown.
    QCOMPARE(review.size(), assistantRow ? QSize(938, 744) : QSize(938, 500));
    QCOMPARE(review.ui->frame->size(), assistantRow ? QSize(890, 715) : QSize(890, 466));
    QCOMPARE(review.ui->widget_assistant->isHidden(), !assistantRow);
    QCOMPARE(review.windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(review.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(review.windowFlags() & Qt::FramelessWindowHint);
    // The close button belongs to the dialog itself, not to the inner frame, at a fixed place.
    QCOMPARE(review.ui->closeBtn->pos(), QPoint(865, 32));
    QCOMPARE(review.ui->closeBtn->parentWidget(), &review);
    QCOMPARE(review.ui->label_TeacherName->text(), QStringLiteral("王老师"));
    QCOMPARE(review.ui->label_TeacherName_2->text(), QStringLiteral("李老师"));
    // Both rows start grey and the send button stays disabled until some star is clicked.
    QVERIFY(!review.ui->sendMsgBtn->isEnabled());
    QCOMPARE(rowLook(majorStars(review)), QStringLiteral("GGGGG"));
    QCOMPARE(rowLook(assistantStars(review)), QStringLiteral("GGGGG"));
    // Both avatars are asked for whatever rows are shown.
    QVERIFY(m_server.waitFor([this] { return m_server.requests(review::kMajorAvatarPath).size() == 1
                                             && m_server.requests(review::kAssistantAvatarPath).size() == 1; }));
}

void TestReview::avatarRequests_data()
{
    QTest::addColumn<bool>("schoolHost");
    QTest::addColumn<QByteArray>("majorBody");
    QTest::addColumn<QByteArray>("assistantBody");
    QTest::addColumn<QColor>("majorCentre"); // invalid: no picture
    QTest::addColumn<QColor>("assistantCentre");
    // Non-square sizes check that each picture comes out 40×40 with a transparent corner.
    const QByteArray red = pngBytes(Qt::red, QSize(60, 40));
    const QByteArray blue = pngBytes(Qt::blue, QSize(40, 80));
    // First row: school host, a red picture for the main teacher and an empty body for the
    // assistant, which shows the logo instead.
    QTest::newRow("school host, picture and empty reply") << true << red << QByteArray() << QColor(Qt::red) << QColor();
    QTest::newRow("picture host, no picture and picture") << false << QByteArray("not a picture") << blue << QColor()
                                                          << QColor(Qt::blue);
}

void TestReview::avatarRequests()
{
    QFETCH(bool, schoolHost);
    QFETCH(QByteArray, majorBody);
    QFETCH(QByteArray, assistantBody);
    QFETCH(QColor, majorCentre);
    QFETCH(QColor, assistantCentre);

    // Only the avatar routes move to the chosen host; the lesson itself stays on the main server.
    SchoolServer &host = schoolHost ? m_server : m_otherHost;
    host.setRoute(SchoolRoute{"GET", review::kMajorAvatarPath, false, SchoolReply::text(majorBody, "image/png"), {}});
    host.setRoute(
        SchoolRoute{"GET", review::kAssistantAvatarPath, false, SchoolReply::text(assistantBody, "image/png"), {}});
    review::setUpLesson(m_server, host.baseUrl());

    Review review;
    const auto major = host.waitForRequest(review::kMajorAvatarPath);
    const auto assistant = host.waitForRequest(review::kAssistantAvatarPath);
    QVERIFY(major && assistant);
    // Pairs each request with the index it must carry: "1" for the main teacher, "2" for the
    // assistant.
    for (const auto &[request, index] : {std::pair(*major, "1"), std::pair(*assistant, "2")}) {
        const QUrlQuery query = request.urlQuery();
        QCOMPARE(query.queryItemValue("index"), QString::fromLatin1(index));
        // On the school host every request carries the lesson query and the login header; on the
        // other host only the index item is sent.
        if (schoolHost) {
            QCOMPARE(query.queryItemValue("device_type"), QStringLiteral("desktop"));
            QCOMPARE(query.queryItemValue("lesson_id"), QStringLiteral("123"));
            QCOMPARE(query.queryItemValue("student_course_id"), QStringLiteral("5"));
            QCOMPARE(query.queryItemValue("student_lesson_token"), QStringLiteral("SLT"));
            QCOMPARE(request.header("Authorization"), QByteArray("tok"));
        } else {
            // Hosts outside the school get neither the lesson query nor the login.
            QCOMPARE(query.queryItems().size(), 1);
            QVERIFY(!request.hasHeader("Authorization"));
        }
    }

    // Checks one label: no pixmap when neither a colour nor the logo is expected; otherwise a
    // 40×40 picture with a transparent corner that is either the logo rounded with radius 20 or
    // the expected colour at its centre.
    const auto expect = [](QLabel *label, const QColor &centre, bool logo) {
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        if (!centre.isValid() && !logo) {
            QVERIFY(shown.isNull());
            return;
        }
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.size(), QSize(40, 40));
        const QImage image = shown.toImage();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        if (logo) {
            const QPixmap round = zorv::CommonHelper::getRoundPixmap(QPixmap(":/icon/playres/logo.png"), 20);
            // The format is converted so QImage comparison checks pixels only.
            QCOMPARE(image, round.toImage().convertToFormat(image.format()));
        } else {
            QCOMPARE(image.pixelColor(20, 20), centre);
        }
    };
    // Replies come back on the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(!review.ui->label_MajorImg->pixmap(Qt::ReturnByValue).isNull() || !majorCentre.isValid(),
                             30000);
    // The assistant label shows something for a valid picture or, through the logo, for an empty
    // body; a body that is not a picture leaves it empty.
    const bool assistantShows = assistantCentre.isValid() || assistantBody.isEmpty();
    QTRY_VERIFY_WITH_TIMEOUT(!review.ui->label_AssistantImg->pixmap(Qt::ReturnByValue).isNull() || !assistantShows,
                             30000);
    // Each picture that shows has come; guards against the one that shows nothing arriving late.
    QTest::qWait(300);
    expect(review.ui->label_MajorImg, majorCentre, false);
    expect(review.ui->label_AssistantImg, assistantCentre, assistantBody.isEmpty());
}

void TestReview::commentCut_data()
{
    // Which box is filled and how many characters are pasted into it.
    QTest::addColumn<bool>("assistantBox");
    QTest::addColumn<int>("pasted");
    QTest::newRow("main box, 350 pasted") << false << 350;
    QTest::newRow("assistant box, 350 pasted") << true << 350;
    // One surplus character per change used to recurse once per character.
    QTest::newRow("main box, 200000 pasted") << false << 200000;
}

void TestReview::commentCut()
{
    QFETCH(bool, assistantBox);
    QFETCH(int, pasted);

    Review review;
    // Both boxes have the same 300-character cap.
    QTextEdit *box = assistantBox ? review.ui->textEdit_2 : review.ui->textEdit;
    QString text;
    // Letters cycle a to z, so the kept prefix can be told apart from the dropped tail.
    for (int i = 0; i < pasted; ++i)
        text += QChar(u'a' + i % 26);
    box->insertPlainText(text);
    // A paste longer than 300 keeps only its first 300 characters.
    QCOMPARE(box->toPlainText(), text.left(300));

    // Typing the 301st character anywhere drops the last character.
    box->setPlainText(text.left(300));
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(10);
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Z);
    // With 300 characters and the cursor at 10, typing z gives 301 characters, and the last one is
    // dropped: 10 + 1 + 289 = 300.
    QCOMPARE(box->toPlainText(), text.left(10) + QLatin1Char('z') + text.mid(10, 289));
}

void TestReview::starRows()
{
    Review review;
    // Clicking star n lights the first n stars of that row only, and any star click enables
    // sending.
    click(review.ui->start3Btn);
    QCOMPARE(rowLook(majorStars(review)), QStringLiteral("YYYGG"));
    QCOMPARE(rowLook(assistantStars(review)), QStringLiteral("GGGGG"));
    QVERIFY(review.ui->sendMsgBtn->isEnabled());
    // A lower star after a higher one lowers the rating: 5 then 1 gives YGGGG.
    click(review.ui->start5Btn);
    click(review.ui->start1Btn);
    QCOMPARE(rowLook(majorStars(review)), QStringLiteral("YGGGG"));
    // The assistant row changes without touching the main row.
    click(review.ui->start2Btn_2);
    QCOMPARE(rowLook(assistantStars(review)), QStringLiteral("YYGGG"));
    QCOMPARE(rowLook(majorStars(review)), QStringLiteral("YGGGG"));

    // Only an assistant rating: the button works, the note asks for the main one.
    Review other;
    // This dialog is never shown; noteTexts still finds the strip through isVisibleTo.
    click(other.ui->start4Btn_2);
    QVERIFY(other.ui->sendMsgBtn->isEnabled());
    click(other.ui->sendMsgBtn);
    QCOMPARE(noteTexts(&other), QStringList{QStringLiteral("请选择主讲老师满意度")});
}

void TestReview::resetInputKeepsRatings()
{
    // resetInput greys both rows and clears both boxes, but the stored ratings survive and sending
    // stays enabled.
    Review review;
    click(review.ui->start4Btn);
    click(review.ui->start2Btn_2);
    review.ui->textEdit->setPlainText(QStringLiteral("好"));
    review.ui->textEdit_2->setPlainText(QStringLiteral("也好"));
    review.resetInput();
    QCOMPARE(rowLook(majorStars(review)), QStringLiteral("GGGGG"));
    QCOMPARE(rowLook(assistantStars(review)), QStringLiteral("GGGGG"));
    QVERIFY(review.ui->textEdit->toPlainText().isEmpty());
    QVERIFY(review.ui->textEdit_2->toPlainText().isEmpty());
    QVERIFY(review.ui->sendMsgBtn->isEnabled());
    // The next click redraws both rows from the stored ratings.
    click(review.ui->start1Btn);
    QCOMPARE(rowLook(assistantStars(review)), QStringLiteral("YYGGG"));
}

void TestReview::missingRating_data()
{
    // A zero means that row is left unrated; sending is refused and the note names the missing
    // row.
    QTest::addColumn<int>("majorStar");
    QTest::addColumn<int>("assistantStar");
    QTest::addColumn<QString>("note");
    QTest::newRow("no main rating") << 0 << 3 << QStringLiteral("请选择主讲老师满意度");
    QTest::newRow("assistant row unrated") << 4 << 0 << QStringLiteral("请选择辅导老师满意度");
}

void TestReview::missingRating()
{
    QFETCH(int, majorStar);
    QFETCH(int, assistantStar);
    QFETCH(QString, note);

    Review review;
    // Shown, so the strip is centred on the visible dialog: ((938 - 374) / 2, (744 - 66) / 2) =
    // (282, 339).
    review.show();
    if (majorStar > 0)
        click(majorStars(review).at(majorStar - 1));
    if (assistantStar > 0)
        click(assistantStars(review).at(assistantStar - 1));
    QElapsedTimer clock;
    // Timed from just before the send click, close to the moment the strip is made.
    clock.start();
    click(review.ui->sendMsgBtn);
    QCOMPARE(noteTexts(&review), QStringList{note});
    const auto *strip = review.findChild<SampleNoteFrame *>();
    QCOMPARE(strip->pos(), QPoint((938 - 374) / 2, (744 - 66) / 2));
    QVERIFY(review.isVisible());
    // The strip goes after 3000 ms; nothing was sent.
    QPointer<const SampleNoteFrame> guard(strip);
    // 2850 is 3000 ms less 5 %.
    qint64 lived = -1;
    // The QPointer and the destroyed signal tell deletion apart from hiding; the strip has to be
    // deleted, not merely hidden.
    connect(strip, &QObject::destroyed, this, [&] { lived = clock.elapsed(); });
    QVERIFY(guard);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
    // It stayed its 3000 ms (up to 5 % less for a coarse timer), counted to the moment it went.
    QVERIFY2(lived >= 2850, qPrintable(QString::number(lived)));
    QVERIFY(m_server.requests(review::kCommentPath).isEmpty());
}

void TestReview::sendAndSucceed_data()
{
    QTest::addColumn<QString>("hasAssistant");
    QTest::addColumn<int>("assistantStar");
    QTest::addColumn<QJsonObject>("body");
    // Expected body with the assistant row hidden: no assistant star key, empty texts, lesson id
    // as a number, course id as a string, is_anonymous "2". bodyJson equality fails on any extra
    // or missing key.
    const QJsonObject hidden{{"lesson_id", 123},
                             {"student_lesson_token", "SLT"},
                             {"major_teacher_star", 4},
                             {"major_teacher_content", ""},
                             {"assistant_teacher_content", ""},
                             {"is_anonymous", "2"},
                             {"student_course_id", "5"}};
    QTest::newRow("assistant row hidden") << "2" << 0 << hidden;
    // With the row shown, the assistant star and the texts typed into both boxes are added.
    QJsonObject shown = hidden;
    shown.insert("assistant_teacher_star", 2);
    shown.insert("major_teacher_content", QStringLiteral("讲得清楚"));
    shown.insert("assistant_teacher_content", QStringLiteral("很耐心"));
    QTest::newRow("assistant row shown") << "1" << 2 << shown;
}

void TestReview::sendAndSucceed()
{
    QFETCH(QString, hasAssistant);
    QFETCH(int, assistantStar);
    QFETCH(QJsonObject, body);
    // Live play; "2" hides the assistant row, "1" shows it.
    review::setUpLesson(m_server, m_server.baseUrl(), 1, hasAssistant);

    Review review;
    review.move(200, 150);
    QPointer<QCommentResult> popup;
    QPoint popupPlace;
    QString popupTitle;
    QElapsedTimer sincePopup;
    // exec blocks, so the clicks run from the event loop once the dialog is open.
    QTimer::singleShot(0, this, [&] {
        click(review.ui->start4Btn);
        if (assistantStar > 0) {
            click(assistantStars(review).at(assistantStar - 1));
            review.ui->textEdit->setPlainText(body.value("major_teacher_content").toString());
            review.ui->textEdit_2->setPlainText(body.value("assistant_teacher_content").toString());
        }
        click(review.ui->sendMsgBtn);
        // Sending disables the button at once, before any reply arrives.
        QVERIFY(!review.ui->sendMsgBtn->isEnabled());
    });
    QTimer watch;
    // Polls every 20 ms for a visible reward card and records its start time, global place and
    // title once.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (popup)
            return;
        if (auto *shown = review.findChild<QCommentResult *>(); shown && shown->isVisible()) {
            sincePopup.start();
            popup = shown;
            popupPlace = shown->mapToGlobal(QPoint(0, 0));
            popupTitle = shown->ui->label_title->text();
        }
    });
    watch.start(20);
    // A hung test ends with Rejected after 15 s and fails the Accepted check.
    QTimer::singleShot(15000, &review, &QDialog::reject);
    const int result = review.exec();
    watch.stop();

    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(sincePopup.isValid());
    // The card stayed between 2.5 s and 6 s before the dialog closed as Accepted.
    QVERIFY2(sincePopup.elapsed() >= 2500 && sincePopup.elapsed() < 6000, qPrintable(QString::number(sincePopup.elapsed())));
    QCOMPARE(popupTitle, QStringLiteral("评价成功"));
    // A card 290 wide is centred across the 938-wide dialog, (938 - 290) / 2 = 324, and placed 171
    // px down.
    QCOMPARE(popupPlace, review.pos() + QPoint((938 - 290) / 2, 171));
    // The card is gone after the dialog closes.
    QTRY_VERIFY(!popup);

    const QVector<SchoolRequest> posts = m_server.requests(review::kCommentPath);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().method, QByteArray("POST"));
    // Counting in the raw bytes catches a key written twice, which parsing into a QJsonObject
    // would collapse.
    QCOMPARE(posts.first().bodyJson(), body);
    // Each key once in the text sent.
    QCOMPARE(posts.first().body.count("\"lesson_id\""), 1);
    QCOMPARE(posts.first().body.count("\"student_lesson_token\""), 1);
}

void TestReview::sendFails_data()
{
    // HTTP 500, a 200 reply with status_code 500, an empty 200 body, and a closed connection.
    QTest::addColumn<QString>("kind");
    QTest::newRow("status 500") << "http 500";
    QTest::newRow("status_code 500 in a reply") << "code 500";
    QTest::newRow("empty reply") << "empty";
    QTest::newRow("connection dropped") << "dropped";
}

void TestReview::sendFails()
{
    QFETCH(QString, kind);
    // The JSON body carries status_code 500 in every kind; only "http 500" also sets the HTTP
    // status.
    SchoolReply reply = SchoolReply::json(QJsonObject{{"status_code", 500}, {"message", "x"}},
                                          kind == QLatin1String("http 500") ? 500 : 200);
    if (kind == QLatin1String("empty"))
        reply = SchoolReply::text({}, "application/json");
    if (kind == QLatin1String("dropped"))
        reply.failure = SchoolReply::Failure::Close;
    // Replaces the default comment route for this row.
    m_server.setRoute(SchoolRoute{"POST", review::kCommentPath, false, reply, {}});
    review::setUpLesson(m_server, m_server.baseUrl(), 1, QStringLiteral("2"));

    Review review;
    review.show();
    click(review.ui->start5Btn);
    click(review.ui->sendMsgBtn);
    QVERIFY(m_server.waitForRequest(review::kCommentPath));
    // Every kind of failure shows the same note, shows no reward card and keeps the dialog open;
    // the send button stays disabled until a new star click.
    QTRY_COMPARE(noteTexts(&review), QStringList{QStringLiteral("评价失败")});
    QVERIFY(review.isVisible());
    QVERIFY(!review.ui->sendMsgBtn->isEnabled());
    QVERIFY(review.findChildren<QCommentResult *>().isEmpty());
    click(review.ui->start3Btn);
    QVERIFY(review.ui->sendMsgBtn->isEnabled());
}

void TestReview::waysOutAccept_data()
{
    QTest::addColumn<QString>("button");
    // The data column is the button's object name.
    QTest::newRow("暂不评价") << "CancelMsgBtn";
    QTest::newRow("close button") << "closeBtn";
}

void TestReview::waysOutAccept()
{
    QFETCH(QString, button);
    Review review;
    QCOMPARE(review.findChild<QPushButton *>("CancelMsgBtn")->text(), QStringLiteral("暂不评价"));
    QTimer::singleShot(0, this, [&] { click(review.findChild<QPushButton *>(button)); });
    QTimer::singleShot(10000, &review, &QDialog::reject);
    // Both buttons close the dialog as Accepted, not Rejected.
    QCOMPARE(review.exec(), int(QDialog::Accepted));
    // Escape does not end it: the frameless base keeps key presses.
    QTimer::singleShot(0, this, [&] { QTest::keyClick(&review, Qt::Key_Escape); });
    // The second exec only ends through this timer; if Escape had closed it, the elapsed time
    // would be near zero and the 400 ms check would fail.
    QTimer::singleShot(500, &review, &QDialog::accept);
    QElapsedTimer open;
    open.start();
    review.exec();
    QVERIFY(open.elapsed() >= 400);
}

void TestReview::logHidesLessonToken()
{
    // With the assistant row hidden one main star is enough to send.
    review::setUpLesson(m_server, m_server.baseUrl(), 1, QStringLiteral("2"));
    el::Loggers::flushAll();
    // Byte offset where this test's part of the log begins.
    const int logBefore = readFile(QStringLiteral("log.txt")).size();
    // The request client logs each reply with its address once it has come.
    const auto avatarReplyLogged = [logBefore] {
        el::Loggers::flushAll();
        // Skips everything written before this test.
        for (const QByteArray &line : readFile(QStringLiteral("log.txt")).mid(logBefore).split('\n')) {
            if (line.contains("URL:") && line.contains(review::kMajorAvatarPath))
                return true;
        }
        return false;
    };
    {
        // The dialog is destroyed before the final read, so whatever it logs until then is flushed
        // and searched too.
        Review review;
        review.show();
        click(review.ui->start5Btn);
        click(review.ui->sendMsgBtn);
        QVERIFY(m_server.waitForRequest(review::kCommentPath));
        QVERIFY(m_server.waitForRequest(review::kMajorAvatarPath));
        // The comment's reply has been handled (and logged): its card or its note shows.
        QTRY_VERIFY_WITH_TIMEOUT(review.findChild<QCommentResult *>() || review.findChild<SampleNoteFrame *>(), 30000);
        // Waiting for the avatar reply's log line means both replies have been written before the
        // search.
        QTRY_VERIFY_WITH_TIMEOUT(avatarReplyLogged(), 30000);
    }
    el::Loggers::flushAll();
    const QByteArray log = readFile(QStringLiteral("log.txt"));
    // The comment body was logged with its field names and a "***" mask, but the token value that
    // setUpLesson uses never appears.
    QVERIFY(log.contains("major_teacher_star"));
    QVERIFY(log.contains("***"));
    QVERIFY2(!log.contains("SLT"), "the lesson token reached the log");
}

QTEST_MAIN(TestReview)
#include "tst_review.moc"
