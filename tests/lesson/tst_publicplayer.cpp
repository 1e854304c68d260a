// The player frames' cursor watcher, themed icons and effect tips.
#include "app/singleapplication.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "lesson/frame/lessonresources.h"
#include "lesson/frame/qpublicplayer.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using zorv::QPublicPlayer;
using zorv::ServerContext;

namespace {

// The colour at the centre of what an icon draws at its size.
QRgb iconCentre(const QPushButton &button)
{
    const QImage image = button.icon().pixmap(button.iconSize()).toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Waits until `count` more ticks of the watcher's timer have run.
bool waitForTicks(const QSignalSpy &ticks, int count)
{
    const int target = ticks.count() + count;
    return QTest::qWaitFor([&] { return ticks.count() >= target; }, 30000);
}

} // namespace

class TstPublicPlayer : public QObject
{
    Q_OBJECT
public:
    explicit TstPublicPlayer(SingleApplication *app)
        : m_app(app)
    {
    }

private slots:
    void initTestCase();
    void effectTip_data();
    void effectTip();
    void uiScaleFromScreen();
    void noSignalWhileNotWatching();
    void restAndMove_data();
    void restAndMove();
    void restOnTheSteadyClock();
    void themeIconWins();
    void builtInIconAndNoOps();
    void labelPixmap();

private:
    SingleApplication *m_app;
    QString m_themedPicture;
};

void TstPublicPlayer::initTestCase()
{
    zorv::initLessonResources();
    ServerContext *context = ServerContext::instance();
    context->m_loginStorage.user.user_id = QStringLiteral("1001");
    context->m_lessonInfo->pk_team.team_id = QStringLiteral("5");
}

void TstPublicPlayer::effectTip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("selfName");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("studentId");
    QTest::addColumn<QString>("studentName");
    QTest::addColumn<QString>("teamId");
    QTest::addColumn<QString>("teamName");
    QTest::addColumn<QString>("expected");

    const QString praise = QStringLiteral("老师给 %1 一个大大的 %2！");
    QTest::newRow("1: self word and extra") << 1 << praise << "你" << "赞" << "" << "" << "" << ""
                                            << "老师给 你 一个大大的 赞！";
    QTest::newRow("2: the logged-in pupil") << 2 << "%1棒棒哒！" << "宝贝" << "" << "1001" << "王小明" << "" << ""
                                            << "宝贝棒棒哒！";
    QTest::newRow("2: another pupil, long name masked")
        << 2 << "%1棒棒哒！" << "宝贝" << "" << "2002" << "张三丰李四王五" << "" << "" << "张三丰李*五棒棒哒！";
    QTest::newRow("2: another pupil, short name kept")
        << 2 << "%1棒棒哒！" << "宝贝" << "" << "2002" << "李四" << "" << "" << "李四棒棒哒！";
    QTest::newRow("3: team name loses its space and gains the suffix")
        << 3 << "%1真棒" << "我们" << "" << "" << "" << "6" << "红 队" << "红队组真棒";
    QTest::newRow("3: suffix not doubled") << 3 << "%1真棒" << "我们" << "" << "" << "" << "6" << "红队组"
                                           << "红队组真棒";
    QTest::newRow("3: own team takes the self word")
        << 3 << "%1真棒" << "我们" << "" << "" << "" << "5" << "红队" << "我们组真棒";
    QTest::newRow("0: extra fills %1") << 0 << "%1来了" << "你" << "小星星" << "" << "" << "" << "" << "小星星来了";
    QTest::newRow("4: nothing to fill") << 4 << "%1来了" << "你" << "" << "" << "" << "" << "" << "%1来了";
}

void TstPublicPlayer::effectTip()
{
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, selfName);
    QFETCH(QString, extra);
    QFETCH(QString, studentId);
    QFETCH(QString, studentName);
    QFETCH(QString, teamId);
    QFETCH(QString, teamName);
    QFETCH(QString, expected);

    zorv::QEffectInfo info;
    info.student_user_id = studentId;
    info.student_name = studentName;
    info.team_id = teamId;
    info.team_name = teamName;
    QCOMPARE(QPublicPlayer::getContextById(info, pattern, selfName, extra, kind), expected);
}

void TstPublicPlayer::uiScaleFromScreen()
{
    ServerContext *context = ServerContext::instance();
    context->m_uiScale = 0.0f;
    context->m_app = nullptr;
    {
        QPublicPlayer watcher;
        QCOMPARE(watcher.m_screenWidth, 1920);
        QCOMPARE(context->m_uiScale, 0.0f); // untouched without an application object
    }
    context->m_app = m_app;
    QPublicPlayer watcher;
    QCOMPARE(watcher.m_screenWidth, 1920);
    QCOMPARE(watcher.m_screenHeight, 1080);
    QCOMPARE(context->m_uiScale, 1280.0f / 1920.0f);
    context->m_app = nullptr;
}

void TstPublicPlayer::noSignalWhileNotWatching()
{
    QPublicPlayer watcher;
    qint64 now = 0;
    watcher.m_clockMs = [&now] { return now; };
    QSignalSpy enters(&watcher, &QPublicPlayer::SigEnter);
    QSignalSpy leaves(&watcher, &QPublicPlayer::SigLeave);
    // The watcher's ticks: each move and the rest below are seen by one.
    QSignalSpy ticks(watcher.findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(ticks.isValid());
    for (int i = 0; i < 10; ++i) {
        QCursor::setPos(100 + i * 20, 100);
        now += 100;
        QVERIFY(waitForTicks(ticks, 1));
    }
    // More than the 3 s of rest after which a watching one leaves, then ticks
    // after that.
    now += 3200;
    QVERIFY(waitForTicks(ticks, 2));
    QCOMPARE(enters.count(), 0);
    QCOMPARE(leaves.count(), 0);
}

void TstPublicPlayer::restAndMove_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::newRow("from 0") << qint64(0);
    // A move two seconds before midnight, as a time of day would count it:
    // the rest still lasts 3 s.
    QTest::newRow("across midnight") << qint64(24 * 3600 * 1000 - 2000);
}

void TstPublicPlayer::restAndMove()
{
    QFETCH(qint64, startMs);
    QPublicPlayer watcher;
    // The watcher's own clock, moved by hand: the rule is checked to the
    // millisecond, whatever the machine's load.
    qint64 now = startMs;
    watcher.m_clockMs = [&now] { return now; };
    QSignalSpy enters(&watcher, &QPublicPlayer::SigEnter);
    QSignalSpy leaves(&watcher, &QPublicPlayer::SigLeave);
    // A tick counted here has run the watcher's rule: its handler is connected first.
    QSignalSpy ticks(watcher.findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(ticks.isValid());

    watcher.m_watching = true;
    QCursor::setPos(400, 300);
    QVERIFY(waitForTicks(ticks, 1));
    QCOMPARE(enters.count(), 1);
    QCOMPARE(leaves.count(), 0);

    // Still for 2.99 s: no leave on any tick.
    now += 2990;
    QVERIFY(waitForTicks(ticks, 3));
    QCOMPARE(leaves.count(), 0);
    // At 3.00 s: a leave, and one on every tick after.
    now += 10;
    QVERIFY(waitForTicks(ticks, 1));
    QVERIFY(leaves.count() >= 1);
    const int firstLeaves = leaves.count();
    QVERIFY(waitForTicks(ticks, 2));
    QVERIFY2(leaves.count() >= firstLeaves + 2, qPrintable(QString::number(leaves.count())));
    QCOMPARE(enters.count(), 1);

    // One move after a long rest: one enter, then no leave until 3 s after it.
    now += 60000;
    QCursor::setPos(420, 310);
    QVERIFY(waitForTicks(ticks, 1));
    QCOMPARE(enters.count(), 2);
    const int leavesAtMove = leaves.count();
    now += 2999;
    QVERIFY(waitForTicks(ticks, 3));
    QCOMPARE(leaves.count(), leavesAtMove);
    now += 1;
    QVERIFY(waitForTicks(ticks, 1));
    QVERIFY(leaves.count() > leavesAtMove);
    QCOMPARE(enters.count(), 2);
    for (const QList<QVariant> &args : enters + leaves)
        QCOMPARE(args.value(0).toBool(), false);

    // The owner leaves full screen: quiet again, moved or still.
    watcher.m_watching = false;
    const int leavesBefore = leaves.count();
    QCursor::setPos(500, 320);
    QVERIFY(waitForTicks(ticks, 2));
    now += 10000;
    QVERIFY(waitForTicks(ticks, 2));
    QCOMPARE(leaves.count(), leavesBefore);
    QCOMPARE(enters.count(), 2);
}

void TstPublicPlayer::restOnTheSteadyClock()
{
    // The watcher's own clock: the first leave comes no sooner than 3 s after
    // the enter that the last move gave, measured on the same steady clock
    // from that enter (taken before the watcher stamps the move). The watcher
    // counts whole milliseconds of that clock, so 3000 of its milliseconds
    // are more than 2999 real ones: the test measures in nanoseconds.
    QPublicPlayer watcher;
    QElapsedTimer clock;
    clock.start();
    qint64 enteredAtNs = -1;
    qint64 firstLeaveAfterNs = -1;
    connect(&watcher, &QPublicPlayer::SigEnter, this, [&] { enteredAtNs = clock.nsecsElapsed(); });
    connect(&watcher, &QPublicPlayer::SigLeave, this, [&] {
        if (firstLeaveAfterNs < 0 && enteredAtNs >= 0)
            firstLeaveAfterNs = clock.nsecsElapsed() - enteredAtNs;
    });
    watcher.m_watching = true;
    QCursor::setPos(610, 330);
    QTRY_VERIFY_WITH_TIMEOUT(enteredAtNs >= 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(firstLeaveAfterNs >= 0, 30000);
    QVERIFY2(firstLeaveAfterNs > 2999 * qint64(1000000), qPrintable(QString::number(firstLeaveAfterNs)));
}

void TstPublicPlayer::themeIconWins()
{
    // A theme picture of a name the built-in set also has: the theme's wins.
    const QString dir = zorv::QThemePath::instance()->themeDir();
    QVERIFY(QDir().mkpath(dir));
    m_themedPicture = dir + QStringLiteral("Expand.png");
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    QVERIFY(green.save(m_themedPicture));

    QPushButton button;
    button.resize(26, 52);
    QPublicPlayer watcher;
    watcher.setThemeButtonIcon(&button, QStringLiteral("Expand"));
    QCOMPARE(QColor(iconCentre(button)), QColor(0, 200, 0));
    QCOMPARE(button.iconSize(), QSize(26, 52));
    QVERIFY(button.isFlat());
    QFile::remove(m_themedPicture);
}

void TstPublicPlayer::builtInIconAndNoOps()
{
    QPushButton button;
    button.resize(40, 30);
    zorv::setThemeButtonIcon(&button, QStringLiteral("shrink"));
    const QImage builtIn = QPixmap(QStringLiteral(":/icon/playres/shrink.png")).toImage();
    QVERIFY(!builtIn.isNull());
    QCOMPARE(button.icon().pixmap(builtIn.size()).toImage().convertToFormat(QImage::Format_ARGB32),
             builtIn.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(button.iconSize(), QSize(40, 30));
    QVERIFY(button.isFlat());

    // A null button or an empty name changes nothing.
    QPushButton untouched;
    untouched.resize(50, 50);
    const QSize sizeBefore = untouched.iconSize();
    zorv::setThemeButtonIcon(&untouched, QString());
    QVERIFY(untouched.icon().isNull());
    QCOMPARE(untouched.iconSize(), sizeBefore);
    QVERIFY(!untouched.isFlat());
    zorv::setThemeButtonIcon(nullptr, QStringLiteral("shrink"));
    QPublicPlayer::setThemeButtonIcon(nullptr, QStringLiteral("shrink"));
}

void TstPublicPlayer::labelPixmap()
{
    QLabel label;
    zorv::setThemeLabelPixmap(&label, QStringLiteral("answercard"));
    const QImage expected = QImage(QStringLiteral(":/icon/playres/answercard.png"));
    QVERIFY(!expected.isNull());
    QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), expected.size());
    QLabel empty;
    zorv::setThemeLabelPixmap(&empty, QString());
    QVERIFY(empty.pixmap(Qt::ReturnByValue).isNull());
}

int main(int argc, char *argv[])
{
    // A runtime folder of its own, so the single-instance socket clashes with
    // no other copy.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleApplication app(argc, argv);
    if (app.m_isRunning)
        return 1;
    TstPublicPlayer test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_publicplayer.moc"
