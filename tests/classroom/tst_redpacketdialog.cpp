/*
 * Tests the red-packet dialog and its primary-class variant against two local servers: one set up
 * as the school's and one foreign. Each case gets fresh default routes and a new avatar path.
 * makeDialog fills the packet data, shortens the automatic close to 400 ms and shows the dialog,
 * and a click on the open button posts the open request. The reply decides the amount, unit, award
 * text and sound; after it the teacher's avatar is fetched and made round. Failure cases read the
 * modal toast through answerNextModal while a held clock decides how long it stays, and the last
 * cases check the primary layout and text contrast.
 */
#include <QtTest>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "classroom/redpacketdialog.h"
#include "classroom/redpacketprimaryclassdlg.h"
#include "classroomfixture.h"
#include "common/label.h"
#include "common/notedialog.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "heldclock.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "soundspy.h"
#include "testsupport.h"
#include "timersdue.h"

using namespace kavolo::test;
using zorv::RedPacketDialog;
using zorv::RedPacketPrimaryClassDlg;

namespace {

// Live lessons post the open request here; every other play type uses kRecordPath.
const QString kLivePath = QStringLiteral("/api/live/openRedPacket");
const QString kRecordPath = QStringLiteral("/api/record/openRedPacket");

// A plain blue 200 by 120 picture: it is not square, so it tests the scaling to a round avatar,
// and its colour is easy to find in the result.
QByteArray avatarPng()
{
    QImage image(200, 120, QImage::Format_ARGB32);
    image.fill(QColor(30, 144, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An undefined type leaves packet_type out of the data, as in the "type missing" row; num is
// passed on as given, empty or non-numeric strings included.
QJsonObject openReply(const QJsonValue &type, const QJsonValue &num)
{
    QJsonObject data;
    if (!type.isUndefined())
        data.insert("packet_type", type);
    data.insert("num", num);
    return QJsonObject{{"status_code", 200}, {"data", data}};
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The contrast of two colours as readers of text perceive it (1 to 21; 4.5
// and more reads well at ordinary text sizes).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Each channel from 0 to 1 is linearised, dark values by a straight division and the rest
        // by a 2.4 power curve, and the channels are then weighted with green counting most.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance over the darker, each plus 0.05: black on white gives 1.05 / 0.05 =
    // 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// The red-packet dialogs against the local school server: the open request,
// the result, the avatar and its address rules, failures and the primary look.
class TestRedPacketDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openRequest_data();
    void openRequest();
    void emptyEventSendsNothing();
    void result_data();
    void result();
    void replyAfterAutomaticCloseIsApplied();
    void failure_data();
    void failure();
    void deletedWhileToastRuns();
    void avatarAddress_data();
    void avatarAddress();
    void primaryLook();
    void openedTextsRead_data();
    void openedTextsRead();

private:
    RedPacketDialog *makeDialog(bool primary = false);

    SchoolServer m_server;
    // This server is never put in the context, so its addresses count as another host.
    SchoolServer m_foreign;
    std::unique_ptr<SoundSpy> m_spy;
    QPointer<RedPacketDialog> m_dialog;
    // Each case's avatar has an address of its own: a fetch that an earlier
    // case's dialog started may still reach the server after that case ended.
    int m_cases = 0;
    QString m_avatarPath;
};

void TestRedPacketDialog::initTestCase()
{
    QVERIFY(classroom::makeEffectFiles(2));
    QVERIFY(m_server.listen());
    QVERIFY(m_foreign.listen());
    m_spy = std::make_unique<SoundSpy>();
}

void TestRedPacketDialog::init()
{
    m_server.reset();
    m_foreign.reset();
    // Case n fetches /avatars/wang-n.png, so the counts on that path only see this case's fetches.
    m_avatarPath = QStringLiteral("/avatars/wang-%1.png").arg(++m_cases);
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    const SchoolReply png = SchoolReply::text(avatarPng(), "image/png");
    // Both servers serve the same PNG at this path, so a fetch from either one shows the blue
    // picture.
    m_server.setRoute(SchoolRoute{"GET", m_avatarPath, false, png, {}});
    m_foreign.setRoute(SchoolRoute{"GET", m_avatarPath, false, png, {}});
    // Only the first server is the school's.
    classroom::setUpContext(m_server, 1);
    m_spy->clear();
}

void TestRedPacketDialog::cleanup()
{
    delete m_dialog;
}

RedPacketDialog *TestRedPacketDialog::makeDialog(bool primary)
{
    // The primary flag builds the primary-class subclass; both are driven through the same ui
    // members.
    m_dialog = primary ? new RedPacketPrimaryClassDlg : new RedPacketDialog;
    // The avatar address points at the school server, so by default it is fetched from there.
    m_dialog->m_redPacket.AnalyzeData(QJsonObject{{"red_packet_id", "rp1"},
                                                  {"teacher_name", "王老师"},
                                                  {"teacher_avatar", m_server.url(m_avatarPath)}});
    // The 400 ms automatic close counts from the open click; cases that need the dialog up longer
    // raise it.
    m_dialog->setAutoCloseMs(400);
    m_dialog->show();
    return m_dialog;
}

void TestRedPacketDialog::openRequest_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("path");
    // Only play type 1 uses the live path; types 2, 3 and 4 all use the recorded one.
    QTest::newRow("live") << 1 << kLivePath;
    QTest::newRow("recorded") << 2 << kRecordPath;
    QTest::newRow("replay") << 3 << kRecordPath;
    QTest::newRow("public course") << 4 << kRecordPath;
}

void TestRedPacketDialog::openRequest()
{
    QFETCH(int, playType);
    QFETCH(QString, path);
    classroom::setPlayType(playType);
    RedPacketDialog *dialog = makeDialog();
    HeldClock clock;
    const qint64 clicked = clock.now();
    click(dialog->ui->btnOpen);
    clock.advance(100);
    // A second click 100 ms later is expected to add no request.
    click(dialog->ui->btnOpen);
    QTRY_COMPARE(m_server.requests(path).size(), 1);
    const SchoolRequest request = m_server.requests(path).first();
    // The token and body fields come from the context set up in init; the teacher's name and
    // avatar are not sent.
    QCOMPARE(request.header("Authorization"), QByteArray("tok"));
    QCOMPARE(request.bodyJson(), QJsonObject({{"lesson_id", "123"},
                                              {"red_packet_id", "rp1"},
                                              {"student_course_id", "c"},
                                              {"student_lesson_token", "t"}}));
    // Hidden by the automatic close, counted from the first click.
    QVERIFY(clock.stopShortOf(clicked + 400, 400));
    QVERIFY(dialog->isVisible());
    // Moving the held clock to exactly 400 ms after the first click lets the close run.
    clock.set(clicked + 400);
    QTRY_VERIFY(!dialog->isVisible());
    // The first click's request came before the close's wait ran out; a second click's would have
    // been sent right behind it.
    QCOMPARE(m_server.requests(path).size(), 1);
}

void TestRedPacketDialog::emptyEventSendsNothing()
{
    RedPacketDialog *dialog = makeDialog();
    // A packet already marked empty closes on click without asking the server.
    dialog->m_redPacket.is_empty = true;
    click(dialog->ui->btnOpen);
    QTRY_VERIFY(!dialog->isVisible());
    // The click was handled (its close timer hid the window); a request it sent would be on the
    // server by now, 400 ms later. Guards against one still on its way.
    QTest::qWait(100);
    QCOMPARE(m_server.requests().size(), 0);
}

void TestRedPacketDialog::result_data()
{
    QTest::addColumn<QJsonValue>("type");
    QTest::addColumn<QJsonValue>("num");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("award");
    QTest::newRow("points") << QJsonValue("1") << QJsonValue("5") << "5" << "积分" << true;
    QTest::newRow("coins") << QJsonValue("2") << QJsonValue("7") << "7" << "Lirmo币" << true;
    // Without packet_type the unit is Lirmo币, the same as for type "2".
    QTest::newRow("type missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue("3") << "3" << "Lirmo币" << true;
    QTest::newRow("zero") << QJsonValue("1") << QJsonValue("0") << "0" << "积分" << false;
    // An empty or non-numeric num shows 0 and, like a zero, gives no award text and no sound.
    QTest::newRow("empty") << QJsonValue("1") << QJsonValue("") << "0" << "积分" << false;
    QTest::newRow("not a number") << QJsonValue("1") << QJsonValue("x") << "0" << "积分" << false;
}

void TestRedPacketDialog::result()
{
    QFETCH(QJsonValue, type);
    QFETCH(QJsonValue, num);
    QFETCH(QString, number);
    QFETCH(QString, unit);
    QFETCH(bool, award);
    m_server.setRoute(SchoolRoute::json(kLivePath, openReply(type, num)));
    RedPacketDialog *dialog = makeDialog();
    // A 60 s close keeps the dialog up while its result and avatar are checked.
    dialog->setAutoCloseMs(60000);
    click(dialog->ui->btnOpen);
    QTRY_VERIFY(!dialog->ui->number->isHidden());
    QCOMPARE(dialog->ui->number->text(), number);
    QCOMPARE(dialog->ui->coin->text(), unit);
    QCOMPARE(dialog->ui->label_TchName->text(), QStringLiteral("王老师的红包"));
    QVERIFY(!dialog->ui->label_TchName->isHidden());
    QVERIFY(dialog->ui->btnOpen->isHidden());
    QCOMPARE(dialog->ui->lookCoin->isHidden(), !award);
    if (award)
        QCOMPARE(dialog->ui->lookCoin->text(), "可在我的" + unit + "中查看");

    QTRY_COMPARE(m_server.requests(m_avatarPath).size(), 1);
    const SchoolRequest avatar = m_server.requests(m_avatarPath).first();
    // The school-server avatar is fetched with the device type and the lesson credentials as its
    // query.
    QCOMPARE(avatar.query, QStringLiteral("device_type=desktop&lesson_id=123&student_course_id=c&student_lesson_token=t"));
    QTRY_VERIFY(!dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).isNull());
    // The 200 by 120 picture ends up as a 102 by 102 pixmap; its centre (51, 51) stays blue and
    // the corner (1, 1) is transparent.
    QTRY_COMPARE(dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).size(), QSize(102, 102));
    // The avatar is the server's picture (blue), made round (transparent corners).
    const QImage round = dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(round.pixelColor(51, 51), QColor(30, 144, 255));
    QCOMPARE(round.pixelColor(1, 1).alpha(), 0);

    // The sound is played with the reply that showed the amount; anything it queued has run.
    QVERIFY(flushPostedEvents());
    if (award) {
        QCOMPARE(m_spy->playedNames(), QStringList{"get_award.wav"});
        // The award sound plays as an effect at volume 0.8, and only when something was won.
        QCOMPARE(m_spy->plays().first().volume, 0.8);
        QCOMPARE(m_spy->plays().first().kind, zorv::SoundOut::Kind::Effect);
    } else {
        QCOMPARE(m_spy->plays().size(), 0);
    }
}

void TestRedPacketDialog::replyAfterAutomaticCloseIsApplied()
{
    SchoolReply slow = SchoolReply::json(openReply("1", "4"));
    // The reply is held back 800 ms while the close comes after 200 ms, so the dialog is hidden
    // first.
    slow.delayMs = 800;
    m_server.setRoute(SchoolRoute{"POST", kLivePath, false, slow, {}});
    RedPacketDialog *dialog = makeDialog();
    dialog->setAutoCloseMs(200);
    click(dialog->ui->btnOpen);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(dialog->ui->number->isHidden());
    // The late reply still fills in the amount and plays the sound on the hidden dialog.
    QTRY_COMPARE(dialog->ui->number->text(), QStringLiteral("4"));
    QTRY_COMPARE(m_spy->playedNames(), QStringList{"get_award.wav"});
}

void TestRedPacketDialog::failure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("HTTP 500") << "500";
    QTest::newRow("closed port") << "closed";
    QTest::newRow("empty body") << "empty";
    QTest::newRow("not JSON") << "text";
}

void TestRedPacketDialog::failure()
{
    QFETCH(QString, failure);
    // Four failures: status 500, a port with nothing listening, an empty body and a non-JSON body.
    // The closed port is reached by pointing the configured "RedPacket" address at a free loopback
    // port.
    if (failure == "500")
        m_server.setRoute(SchoolRoute::json(kLivePath, openReply("1", "5"), 500));
    else if (failure == "empty")
        m_server.setRoute(SchoolRoute{"POST", kLivePath, false, SchoolReply::text("", "application/json"), {}});
    else if (failure == "text")
        m_server.setRoute(SchoolRoute{"POST", kLivePath, false, SchoolReply::text("oops", "text/plain"), {}});
    else
        zorv::ServerContext::instance()->m_confJson.insert(
            "RedPacket", QStringLiteral("http://127.0.0.1:%1/api/live/openRedPacket").arg(freeLoopbackPort()));

    RedPacketDialog *dialog = makeDialog();
    dialog->setAutoCloseMs(60000);
    HeldClock clock;
    QString toastText;
    bool hiddenBeforeToast = false;
    bool shownForItsTime = false;
    // Runs when the toast opens modally. It records the toast's text, whether the dialog was
    // already hidden, and whether the toast is still the active modal window just short of
    // kToastMs; then it moves the clock to kToastMs so the toast can go.
    answerNextModal([&](QWidget *modal) {
        auto *toast = qobject_cast<zorv::NoteDialog *>(modal);
        QVERIFY(toast);
        toastText = toast->findChild<QLabel *>()->text();
        hiddenBeforeToast = !m_dialog->isVisible();
        // The clock stood still since the toast came: its second counts from now.
        const qint64 shown = clock.now();
        QVERIFY(clock.stopShortOf(shown + RedPacketDialog::kToastMs, RedPacketDialog::kToastMs));
        shownForItsTime = QApplication::activeModalWidget() == toast;
        clock.set(shown + RedPacketDialog::kToastMs);
    });
    click(dialog->ui->btnOpen);
    QTRY_COMPARE(toastText, QStringLiteral("网络异常"));
    QVERIFY(hiddenBeforeToast);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    QVERIFY(shownForItsTime);
    // A failed open fetches no avatar, shows no amount and plays nothing.
    QCOMPARE(m_server.requests(m_avatarPath).size(), 0);
    QVERIFY(dialog->ui->number->isHidden());
    QCOMPARE(m_spy->plays().size(), 0);
}

void TestRedPacketDialog::deletedWhileToastRuns()
{
    m_server.setRoute(SchoolRoute::json(kLivePath, openReply("1", "5"), 500));
    RedPacketDialog *dialog = makeDialog();
    bool deleted = false;
    // The dialog is deleted from inside the toast's modal handling, while its own close timer and
    // the toast's timer are still pending.
    answerNextModal([&](QWidget *) {
        delete m_dialog;
        deleted = true;
    });
    click(dialog->ui->btnOpen);
    QTRY_VERIFY(deleted);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Every timer the dialog and its toast had started (400 ms close, 1 s toast) has fallen due by now.
    QVERIFY(runTimersDueWithin(1100));
    QVERIFY(m_dialog.isNull());
}

void TestRedPacketDialog::avatarAddress_data()
{
    QTest::addColumn<QString>("address");  // "foreign" stands for the second server's picture
    QTest::addColumn<bool>("fetched");
    // Only a foreign http address is fetched, with its own query kept and no Authorization header;
    // a file URL, a bare path or an empty address fall back to the logo.
    QTest::newRow("foreign host") << "foreign" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("bare path") << "/etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRedPacketDialog::avatarAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    m_server.setRoute(SchoolRoute::json(kLivePath, openReply("1", "5")));
    RedPacketDialog *dialog = makeDialog();
    dialog->setAutoCloseMs(60000);
    // The "?size=big" query shows that the address's own query is kept and not replaced by the
    // lesson query.
    const QString url = address == "foreign" ? m_foreign.url(m_avatarPath) + "?size=big" : address;
    dialog->m_redPacket.teacher_avatar = url;
    click(dialog->ui->btnOpen);
    QTRY_VERIFY(!dialog->ui->number->isHidden());
    if (fetched) {
        QTRY_COMPARE(m_foreign.requests(m_avatarPath).size(), 1);
        const SchoolRequest request = m_foreign.requests(m_avatarPath).first();
        QCOMPARE(request.query, QStringLiteral("size=big"));
        // Credentials are not sent to a host other than the school's.
        QVERIFY(!request.hasHeader("Authorization"));
        QTRY_COMPARE(dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).toImage().pixelColor(51, 51), QColor(30, 144, 255));
    } else {
        QTRY_VERIFY(!dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).isNull());
        // The theme's logo, made round.
        QCOMPARE(dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).size(), QSize(102, 102));
        // Compared at the centre pixel against the logo resource.
        QCOMPARE(dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).toImage().pixelColor(51, 51), QImage(":/icon/playres/logo.png").pixelColor(51, 51));
        // The logo is shown where the address was judged; guards against a request sent all the same.
        QTest::qWait(200);
        QCOMPARE(m_server.requests(m_avatarPath).size(), 0);
        QCOMPARE(m_foreign.requests().size(), 0);
    }
}

void TestRedPacketDialog::primaryLook()
{
    m_server.setRoute(SchoolRoute::json(kLivePath, openReply("1", "5")));
    RedPacketDialog *dialog = makeDialog(true);
    dialog->setAutoCloseMs(60000);
    // The primary look has fixed sizes. After opening, the red background takes the opened
    // artwork's size and the avatar is 90 by 90 instead of 102 by 102.
    QCOMPARE(dialog->size(), QSize(400, 438));
    QCOMPARE(dialog->ui->btnOpen->geometry(), QRect(140, 226, 111, 111));
    QCOMPARE(dialog->ui->number->geometry(), QRect(132, 64, 141, 78));
    QCOMPARE(dialog->ui->label_TchImg->size(), QSize(90, 90));
    QCOMPARE(dialog->ui->redBackground->size(), QSize(381, 416));
    click(dialog->ui->btnOpen);
    QTRY_VERIFY(!dialog->ui->number->isHidden());
    QCOMPARE(dialog->ui->redBackground->size(), QPixmap(":/icon/playres/openResPri.png").size());
    QTRY_COMPARE(dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).size(), QSize(90, 90));
    QTRY_COMPARE(m_spy->playedNames(), QStringList{"get_award.wav"});
}

void TestRedPacketDialog::openedTextsRead_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QString>("label");
    // 4.5 for text at ordinary sizes, 3 for large text (the amount, the
    // primary look's bold unit).
    QTest::addColumn<double>("least");
    QTest::newRow("teacher's name") << false << "label_TchName" << 4.5;
    QTest::newRow("amount") << false << "number" << 3.0;
    QTest::newRow("unit") << false << "coin" << 4.5;
    QTest::newRow("primary class, teacher's name") << true << "label_TchName" << 4.5;
    QTest::newRow("primary class, amount") << true << "number" << 3.0;
    // In the primary look the unit is bold large text, so 3 is enough.
    QTest::newRow("primary class, unit") << true << "coin" << 3.0;
}

// The opened envelope: each text, drawn in its label's own colour, stands
// out from what the opened artwork shows behind it.
void TestRedPacketDialog::openedTextsRead()
{
    QFETCH(bool, primary);
    QFETCH(QString, label);
    QFETCH(double, least);
    m_server.setRoute(SchoolRoute::json(kLivePath, openReply("1", "6")));
    RedPacketDialog *dialog = makeDialog(primary);
    dialog->setAutoCloseMs(60000);
    click(dialog->ui->btnOpen);
    auto *text = dialog->findChild<QLabel *>(label);
    QVERIFY(text);
    QTRY_VERIFY(!text->isHidden());
    QTRY_VERIFY(!dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).isNull());

    // Where the text lies within the dialog.
    const QFontMetrics metrics(text->font());
    // The text's box is its advance width and line height, placed by the label's alignment inside
    // the label and clipped to the label. Example: text 40 px wide, centred in a label 140 px
    // wide, starts 50 px in.
    const QRect box = QStyle::alignedRect(Qt::LeftToRight, text->alignment(),
                                          QSize(metrics.horizontalAdvance(text->text()), metrics.height()),
                                          text->geometry())
                          .intersected(text->geometry());
    // The ink is the palette's WindowText, the colour a QLabel draws plain text in.
    const QColor ink = text->palette().color(QPalette::WindowText);

    // Grabbing the same box with the text hidden and then shown gives the artwork behind it and
    // the drawn text.
    text->hide();
    const QImage behind = dialog->grab(box).toImage();
    text->show();
    const QImage shown = dialog->grab(box).toImage();
    QCOMPARE(behind.size(), shown.size());

    // 21 is the highest possible contrast, so worst ends up as the ink's contrast against the
    // least favourable background pixel.
    double worst = 21;
    int drawn = 0;
    for (int y = 0; y < behind.height(); ++y) {
        for (int x = 0; x < behind.width(); ++x) {
            worst = std::min(worst, contrast(ink, behind.pixelColor(x, y)));
            // Pixels that change when the text is shown count as drawn text.
            if (shown.pixel(x, y) != behind.pixel(x, y))
                ++drawn;
        }
    }
    // The text is drawn there, over nothing that swallows it.
    QVERIFY2(drawn > 50, qPrintable(QString::number(drawn)));
    QVERIFY2(worst >= least, qPrintable(QStringLiteral("%1 on the artwork: contrast %2").arg(ink.name()).arg(worst)));
    // Keeps a picture of the opened dialog so it can be looked at.
    QVERIFY(saveScreenshot(dialog, primary ? QStringLiteral("redpacket-opened-primary") : QStringLiteral("redpacket-opened")));
}

QTEST_MAIN(TestRedPacketDialog)
#include "tst_redpacketdialog.moc"
