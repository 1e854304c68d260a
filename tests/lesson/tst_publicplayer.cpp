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
    void restAndMove();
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
    QSignalSpy enters(&watcher, &QPublicPlayer::SigEnter);
    QSignalSpy leaves(&watcher, &QPublicPlayer::SigLeave);
    // The watcher's ticks: each move and the rest below are seen by one.
    QSignalSpy ticks(watcher.findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(ticks.isValid());
    for (int i = 0; i < 10; ++i) {
        QCursor::setPos(100 + i * 20, 100);
        const int seen = ticks.count();
        QVERIFY(QTest::qWaitFor([&] { return ticks.count() > seen; }, 30000));
    }
    // More than the 3 s of rest after which a watching one leaves, then a
    // tick after that.
    QTest::qWait(3200);
    const int seen = ticks.count();
    QVERIFY(QTest::qWaitFor([&] { return ticks.count() > seen; }, 30000));
    QCOMPARE(enters.count(), 0);
    QCOMPARE(leaves.count(), 0);
}

void TstPublicPlayer::restAndMove()
{
    QPublicPlayer watcher;
    QElapsedTimer sinceMove;
    qint64 firstLeaveAfterMs = -1;
    int leaves = 0;
    int enters = 0;
    bool allFalse = true;
    connect(&watcher, &QPublicPlayer::SigLeave, this, [&](bool value) {
        allFalse = allFalse && !value;
        if (leaves++ == 0)
            firstLeaveAfterMs = sinceMove.elapsed();
    });
    connect(&watcher, &QPublicPlayer::SigEnter, this, [&](bool value) {
        allFalse = allFalse && !value;
        ++enters;
    });

    watcher.m_watching = true;
    QCursor::setPos(400, 300);
    sinceMove.start();
    QTRY_COMPARE_WITH_TIMEOUT(enters, 1, 5000);
    sinceMove.restart();
    // Still: nothing for almost three seconds.
    QTest::qWait(2500);
    QCOMPARE(leaves, 0);
    QTRY_VERIFY_WITH_TIMEOUT(leaves >= 5, 8000);
    QVERIFY2(firstLeaveAfterMs >= 2900, qPrintable(QString::number(firstLeaveAfterMs)));
    QCOMPARE(enters, 1);

    // One move after the rest: one enter, then the leaves stop until 3 s of rest.
    QCursor::setPos(420, 310);
    QTRY_COMPARE_WITH_TIMEOUT(enters, 2, 5000);
    const int leavesAtMove = leaves;
    QTest::qWait(1500);
    QCOMPARE(leaves, leavesAtMove);
    QTRY_VERIFY_WITH_TIMEOUT(leaves > leavesAtMove, 8000);
    QCOMPARE(enters, 2);
    QVERIFY(allFalse);

    // The owner leaves full screen: quiet again.
    watcher.m_watching = false;
    const int leavesBefore = leaves;
    QCursor::setPos(500, 320);
    // Two ticks have seen the move.
    QSignalSpy ticks(watcher.findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 30000));
    QCOMPARE(leaves, leavesBefore);
    QCOMPARE(enters, 2);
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
