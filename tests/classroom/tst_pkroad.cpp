#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>

#include "classroom/dialog_pk.h"
#include "classroom/dialog_pk_getpoints.h"
#include "classroom/dialog_pk_progresswnd.h"
#include "classroom/dialog_pk_result.h"
#include "classroom/lprogress.h"
#include "classroom/openbox.h"
#include "classroom/qratechangetip.h"
#include "classroom/seffectdialog.h"
#include "classroom/seffectdialogpri.h"
#include "classroomfixture.h"
#include "common/qmoiveex.h"
#include "common/qsoundex.h"
#include "pkfixture.h"
#include "soundspy.h"
#include "testsupport.h"

using namespace kavolo::test;

namespace {

OpenBox *openBoxWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<OpenBox *>(widget))
            return box;
    }
    return nullptr;
}

// The centre of `area` (global) for a window of `size`.
QPoint centredIn(const QRect &area, const QSize &size)
{
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

// How long a self-ending window lived: from just before it was made until it
// was destroyed (-1 while it lives).
class Lifetime
{
public:
    Lifetime() { m_clock.start(); }
    void watch(QObject *window)
    {
        QObject::connect(window, &QObject::destroyed, &m_guard, [this] { m_lived = m_clock.elapsed(); });
    }
    qint64 lived() const { return m_lived; }

private:
    QObject m_guard; // ends the watch with this object
    QElapsedTimer m_clock;
    qint64 m_lived = -1;
};

// A window that closes itself `fixedMs` after it was made lived that long:
// its countdown may end late on a loaded machine; early only by what its
// timer may round (each 1 s tick of a coarse timer may come up to 5 % early).
void verifyLifetime(const char *what, const Lifetime &lifetime, qint64 fixedMs)
{
    const QByteArray lived = QByteArray(what) + ' ' + QByteArray::number(lifetime.lived()) + " ms";
    QVERIFY2(lifetime.lived() >= fixedMs - fixedMs / 20 - 50, lived.constData());
    QVERIFY2(lifetime.lived() <= fixedMs + 3000, lived.constData());
}

} // namespace

// A contest as the lesson view runs it, on a real display: start dialog,
// score strip, points dialog, result and treasure box; then the praise
// overlays and the quality tip over the lesson. Screenshots of each.
class TestPkRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contestRoad();
    void overlaysOverLesson();

private:
    QWidget m_lesson;
};

void TestPkRoad::initTestCase()
{
    QVERIFY(classroom::makeContestFiles());
    QVERIFY(classroom::makeGif(QDir(classroom::effectsDir()).filePath(QStringLiteral("praise.gif")), 25, true, 460,
                               460));
    m_lesson.setWindowTitle(QStringLiteral("lesson"));
    QPalette video = m_lesson.palette();
    video.setColor(QPalette::Window, QColor(40, 44, 52));
    m_lesson.setPalette(video);
    m_lesson.setAutoFillBackground(true);
    m_lesson.setFixedSize(1280, 720);
    m_lesson.move(0, 0);
    m_lesson.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_lesson));
}

void TestPkRoad::contestRoad()
{
    SoundSpy spy;
    const QRect view(m_lesson.mapToGlobal(QPoint(0, 0)), m_lesson.size());

    // Start of the contest: the start dialog at the top left of the video.
    Lifetime startLife;
    QPointer<Dialog_PK> start = new Dialog_PK;
    startLife.watch(start);
    start->ui->label_2->setText(QStringLiteral("蓝鲸"));
    start->ui->label_3->setText(QStringLiteral("火狐"));
    start->ui->ourTeamPho->setPixmap(classroom::teamPicture(QStringLiteral("#1684f2")));
    start->ui->theirTeamPho->setPixmap(classroom::teamPicture(QStringLiteral("#d43b39")));
    QRect rect(QPoint(0, 0), view.size());
    start->scaleToRect(rect);
    QCOMPARE(start->size(), QSize(987, 557));
    start->move(view.topLeft() + QPoint(view.width() * 43 / 1920, view.height() * 125 / 1080));
    start->show();
    QVERIFY(QTest::qWaitForWindowExposed(start));

    // The score strip at the top right.
    Dialog_PK_progressWnd strip;
    strip.setScores(30, 10);
    strip.move(view.topRight() + QPoint(-strip.width() + view.width() * -400 / 1920, 0));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));

    // A question's points.
    Lifetime pointsLife;
    QPointer<Dialog_PK_GetPoints> points = new Dialog_PK_GetPoints;
    pointsLife.watch(points);
    points->ui->ourTeamName->setText(QStringLiteral("蓝鲸"));
    points->ui->theirTeamName->setText(QStringLiteral("火狐"));
    points->ui->label_2->setText(QStringLiteral("本队+20"));
    points->ui->label_3->setText(QStringLiteral("对方+10"));
    points->ui->star->setText(QStringLiteral("5"));
    points->move(centredIn(view, points->size()));
    points->show();
    points->setMyTeamPhoto(classroom::teamPicture(QStringLiteral("#1684f2")));
    points->setOtherTeamPhoto(classroom::teamPicture(QStringLiteral("#d43b39")));
    QVERIFY(QTest::qWaitForWindowExposed(points));
    QVERIFY(saveScreenshot(start, QStringLiteral("pk_start_1280x720")));
    QVERIFY(saveScreenshot(&strip, QStringLiteral("pk_strip")));
    QVERIFY(saveScreenshot(points, QStringLiteral("pk_points")));

    // The end: the own team won; the box holds 42 points.
    Dialog_PK_Result result;
    result.ui->ourTeamName->setText(QStringLiteral("蓝鲸"));
    result.ui->theirTeamName->setText(QStringLiteral("火狐"));
    result.ui->ourScore->setText(QStringLiteral("30"));
    result.ui->theirScore->setText(QStringLiteral("10"));
    result.ui->progressBar->m_leftValue = 30;
    result.ui->progressBar->m_rightValue = 10;
    result.ui->progressBar->update();
    result.ui->star->setText(QStringLiteral("5"));
    result.m_result = 1;
    result.showResult(1);
    result.m_boxScore = 42;
    result.setMyTeamPhoto(classroom::teamPicture(QStringLiteral("#1684f2")));
    result.setOtherTeamPhoto(classroom::teamPicture(QStringLiteral("#d43b39")));
    strip.hide();
    result.move(centredIn(view, result.size()));
    result.show();
    QVERIFY(QTest::qWaitForWindowExposed(&result));
    QVERIFY(saveScreenshot(&result, QStringLiteral("pk_result")));

    // The pupil opens the box with the mouse.
    QPushButton *button = result.ui->btnOpenBox;
    QVERIFY(button->isVisible());
    const QPoint inWindow = button->mapTo(&result, button->rect().center());
    Lifetime boxLife;
    QTest::mouseClick(result.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    QTRY_VERIFY(openBoxWindow());
    QPointer<OpenBox> box = openBoxWindow();
    boxLife.watch(box);
    QVERIFY(!result.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QVERIFY(box->ui->num_1->isHidden());
    QVERIFY(box->ui->num_2->styleSheet().contains(QStringLiteral("Num_4.png")));
    QVERIFY(box->ui->num_3->styleSheet().contains(QStringLiteral("Num_2.png")));
    QCOMPARE(box->m_movie->state(), QMovie::Running);
    QCOMPARE(spy.playedNames(), QStringList{QStringLiteral("get_award.wav")});
    // The score group's pop is over.
    auto *pop = box->findChild<QPropertyAnimation *>();
    QVERIFY(pop);
    QTRY_COMPARE_WITH_TIMEOUT(pop->state(), QAbstractAnimation::Stopped, 10000);
    QVERIFY(box);
    QVERIFY(saveScreenshot(box, QStringLiteral("pk_box")));

    // Every self-ending window goes by itself: the start dialog and the box
    // 5 s, the points 3 s after each was made.
    QTRY_VERIFY_WITH_TIMEOUT(start.isNull() && points.isNull() && box.isNull(), 20000);
    verifyLifetime("start dialog", startLife, 5000);
    verifyLifetime("points", pointsLife, 3000);
    verifyLifetime("box", boxLife, 5000);
    // The kept windows stay for the next contest.
    QVERIFY(!result.isVisible());
}

void TestPkRoad::overlaysOverLesson()
{
    SoundSpy spy;
    // 600 x 600 on the 1920 x 1080 design, centred in the lesson.
    const QSize size(400, 400);
    QPointer<zorv::SEffectDialog> praise = new zorv::SEffectDialog(&m_lesson);
    praise->setGifPath(QDir(classroom::effectsDir()).filePath(QStringLiteral("praise.gif")));
    praise->setSoundPath(QDir(classroom::effectsDir()).filePath(QStringLiteral("get_award.wav")));
    praise->setFixedSize(size);
    praise->move(centredIn(m_lesson.rect(), size));
    praise->tipText = QStringLiteral("小明同学获得了老师的表扬");
    praise->start();
    praise->show();
    // The animation has drawn its first frame into the overlay.
    QTRY_VERIFY_WITH_TIMEOUT(!praise || !praise->m_movie || praise->m_movie->m_movie->currentFrameNumber() >= 0, 15000);
    QVERIFY(flushPostedEvents());
    QVERIFY(praise);
    QVERIFY(saveScreenshot(&m_lesson, QStringLiteral("effect_overlay")));
    QTRY_VERIFY_WITH_TIMEOUT(praise.isNull(), 20000);

    QImage flower(300, 300, QImage::Format_ARGB32);
    flower.fill(Qt::transparent);
    {
        QPainter painter(&flower);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 80, 80));
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            painter.save();
            painter.translate(150, 150);
            painter.rotate(60 * i);
            painter.drawEllipse(QPoint(0, -70), 45, 70);
            painter.restore();
        }
        painter.setBrush(QColor(255, 198, 0));
        painter.drawEllipse(QPoint(150, 150), 45, 45);
    }
    const QString flowerFile = QDir(classroom::effectsDir()).filePath(QStringLiteral("flower.png"));
    QVERIFY(flower.save(flowerFile));
    QPointer<zorv::SEffectDialogPri> primary = new zorv::SEffectDialogPri(&m_lesson);
    primary->setEffectFile(flowerFile);
    primary->sound->setSource(QDir(classroom::effectsDir()).filePath(QStringLiteral("get_award.wav")));
    primary->sound->setVolume(0.5);
    primary->setFixedSize(450, 519);
    primary->move(centredIn(m_lesson.rect(), primary->size()));
    primary->tipText = QStringLiteral("送你一朵小红花");
    primary->start();
    primary->show();
    // The picture has zoomed to its full size; it holds there for a second.
    QTRY_VERIFY_WITH_TIMEOUT(!primary || primary->iconAnimation->state() == QAbstractAnimation::Stopped, 15000);
    QVERIFY(primary);
    QVERIFY(saveScreenshot(&m_lesson, QStringLiteral("effect_overlay_primary")));
    QTRY_VERIFY_WITH_TIMEOUT(primary.isNull(), 20000);

    zorv::QRateChangeTip tip(&m_lesson);
    tip.move(20, m_lesson.height() - 80);
    tip.showRateTip(QStringLiteral("高清"), false);
    tip.show();
    QVERIFY(saveScreenshot(&tip, QStringLiteral("rate_tip_switching")));
    tip.showRateTip(QStringLiteral("高清"), true);
    QVERIFY(saveScreenshot(&m_lesson, QStringLiteral("rate_tip_done")));
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 20000);
    QCOMPARE(spy.plays().size(), 2);
}

QTEST_MAIN(TestPkRoad)
#include "tst_pkroad.moc"
