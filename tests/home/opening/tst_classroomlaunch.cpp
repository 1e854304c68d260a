// The classroom program from the home window, in process with the classroom
// program stand-in (quenbrix/quenbrix beside the test): the primary-class live
// lesson starts the link and the program behind the entering box and answers
// its handshake; the program's commands (tint, home, close, login) and a start
// without a program. The link serves on its default port 8989, which the test
// holds against other runs of the suite on this machine.
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "openingfixture.h"
#include "pageviewmain.h"
#include "recordinggamma.h"
#include "schoolserver/schoolcoursepages.h"
#include "services/screengamma.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace kavolo::test;
using zorv::HomeWidget;

namespace {

constexpr int kWaitMs = 30000;
const QString kPrimaryLive =
    QStringLiteral(R"({"oper":"tolive","lesson_id":"12","student_course_id":"5","teach_type":"2"})");

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

QString quenbrixDir()
{
    return QDir(programDir()).filePath(QStringLiteral("quenbrix"));
}

QString quenbrixFile(const QString &name)
{
    return QDir(quenbrixDir()).filePath(name);
}

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool lastRampIs(unsigned short scale, int level)
{
    const QVector<RecordedGammaRamp> ramps = recordedGammaRamps();
    if (ramps.isEmpty())
        return false;
    const zorv::GammaRamp expected = zorv::screenGammaRamp(scale, level);
    const RecordedGammaRamp &last = ramps.constLast();
    return last.red == expected.red && last.green == expected.green && last.blue == expected.blue;
}

// The frame the test sends through the client's link once the client has
// finished the start (entering box gone, home window hidden); a script that
// begins with "received 2" plays its commands only after it.
const QString kStartedAction = QStringLiteral("test-started");
const QString kStartedLine = kStartedAction + QStringLiteral("\tlesson 12");

QStringList receivedLines()
{
    return QString::fromUtf8(readFile(quenbrixFile(QStringLiteral("quenbrix-received.txt"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Polls for a modal window showing `text` and presses its "BtnOk" or "BtnKnow".
// The watcher ends once it answered, after kWaitMs, or when the caller deletes it.
QPointer<QTimer> answerModalWithText(const QString &text, bool *seen)
{
    auto timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == text) {
                *seen = true;
                timer->stop();
                timer->deleteLater();
                if (!OpeningFixture::clickButton(modal, QStringLiteral("BtnOk")))
                    OpeningFixture::clickButton(modal, QStringLiteral("BtnKnow"));
                return;
            }
        }
    });
    timer->start(50);
    QTimer::singleShot(kWaitMs, timer, [timer] { timer->deleteLater(); });
    return timer;
}

} // namespace

class TestClassroomLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void primaryLiveLessonStartsProgram_data();
    void primaryLiveLessonStartsProgram();
    void programCommands_data();
    void programCommands();
    void closeEndsOnlyOwnProgram();
    void toLoginEndsProgramAndShowsLogin();
    void secondStartWhileRunning();
    void noProgram();
    void openPrimaryClassServesOnly();

private:
    // Starts the program for lesson 12 through the page command; false when
    // it did not come up behind the entering box or the program did not get
    // the client's answer to its handshake. A script is played by the program
    // after it also got the start marker (kStartedLine), which goes out once
    // the client has hidden the home window: the program's commands then come
    // after the start and not while the entering box is still up.
    bool startProgram(HomeWidget *home, const QStringList &script = {});

    std::unique_ptr<MachineLock> m_portLock;
    OpeningFixture m_fx;
};

void TestClassroomLaunch::initTestCase()
{
    m_portLock = std::make_unique<MachineLock>(MachineLock::portName(8989));
    QVERIFY(m_portLock->isHeld());
    QVERIFY(m_fx.start(false));
    QDir().mkpath(quenbrixDir());
    const QString program = quenbrixFile(QStringLiteral("quenbrix"));
    QFile::remove(program);
    QVERIFY(QFile::copy(QDir(binDir()).filePath(QStringLiteral("quenbrix_standin")), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestClassroomLaunch::init()
{
    m_fx.server().clearRequests();
    clearRecordedGammaRamps();
    for (const char *name : {"quenbrix-received.txt", "quenbrix-started.json", "quenbrix-script.txt"})
        QFile::remove(quenbrixFile(QString::fromLatin1(name)));
    m_fx.setSetting(QStringLiteral("config/pt"), QStringLiteral("8989"));
    m_fx.setSetting(QStringLiteral("config/gamma"), QStringLiteral("0"));
    m_fx.removeSetting(QStringLiteral("config/CamerName"));
    m_fx.context()->m_loginStorage.user.user_access_token = OpeningFixture::kToken;
}

void TestClassroomLaunch::cleanup()
{
    if (HomeWidget *home = m_fx.context()->m_homeWidget) {
        if (home->m_process.state() != QProcess::NotRunning) {
            home->m_process.kill();
            home->m_process.waitForFinished(5000);
        }
    }
    m_fx.closeHome();
    QTRY_VERIFY_WITH_TIMEOUT(!portAccepts(8989), kWaitMs);
}

bool TestClassroomLaunch::startProgram(HomeWidget *home, const QStringList &script)
{
    if (!script.isEmpty()) {
        const QStringList steps = QStringList{QStringLiteral("received 2")} + script;
        writeFile(quenbrixFile(QStringLiteral("quenbrix-script.txt")), steps.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    OpeningFixture::dispatch(kPrimaryLive);
    // The program got the client's answer to its handshake and the client
    // ended the start.
    if (!QTest::qWaitFor([&] { return home->isHidden() && receivedLines().size() >= 1; }, kWaitMs))
        return false;
    if (!receivedLines().constFirst().startsWith(QStringLiteral("primaryclassCmd\t")))
        return false;
    if (script.isEmpty())
        return true;
    emit home->m_socketServer.SigSendMsg(kStartedAction, kStartedLine.section(QLatin1Char('\t'), 1));
    return QTest::qWaitFor([&] { return receivedLines().size() >= 2; }, kWaitMs)
           && receivedLines().at(1) == kStartedLine;
}

void TestClassroomLaunch::primaryLiveLessonStartsProgram_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("portAfter");
    QTest::addColumn<QString>("cameraKey");
    const QString none;
    QTest::newRow("no config/pt, no camera") << none << none << "8989" << md5(QByteArray());
    QTest::newRow("camera /dev/video0") << "8989" << "/dev/video0" << "8989" << md5("/dev/video0");
    QTest::newRow("config/pt 1000 is kept") << "1000" << none << "1000" << md5(QByteArray());
    QTest::newRow("config/pt below 1000 is rewritten") << "999" << none << "8989" << md5(QByteArray());
    QTest::newRow("device-path camera name")
        << "8989" << QStringLiteral("USB Cam@device:pnp:\\\\?\\usb#vid_1") << "8989"
        << md5(QByteArrayLiteral("\\\\?\\usb#vid_1"));
}

void TestClassroomLaunch::primaryLiveLessonStartsProgram()
{
    QFETCH(QString, port);
    QFETCH(QString, camera);
    QFETCH(QString, portAfter);
    QFETCH(QString, cameraKey);
    if (port.isEmpty())
        m_fx.removeSetting(QStringLiteral("config/pt"));
    else
        m_fx.setSetting(QStringLiteral("config/pt"), port);
    if (!camera.isEmpty())
        m_fx.setSetting(QStringLiteral("config/CamerName"), camera);
    zorv::QLessonInfoEnt *lesson = m_fx.context()->m_lessonInfo;
    lesson->lesson_id = QStringLiteral("99");
    lesson->teach_type = QStringLiteral("1");
    lesson->course_mode = 2;

    HomeWidget *home = m_fx.openHome();
    OpeningFixture::Modal box;
    bool homeShownBehindBox = false;
    OpeningFixture::expectModal(&box, [&](QWidget *) { homeShownBehindBox = home->isVisible(); });
    QElapsedTimer clock;
    clock.start();
    OpeningFixture::dispatch(kPrimaryLive);
    // The box is gone and the home window hidden once the program runs, never
    // before a second.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(box.className, QStringLiteral("zorv::QMsgDlg"));
    QVERIFY(box.texts.contains(QStringLiteral("正在进入房间，请稍等。")));
    QVERIFY2(box.visibleButtons.isEmpty(), qPrintable(box.visibleButtons.join(QLatin1Char(','))));
    QVERIFY(homeShownBehindBox);
    QVERIFY(home->isHidden());
    QVERIFY(!QApplication::activeModalWidget());

    // The program got the client's answer over the link: it ran, and the
    // link served on the port.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedLines().isEmpty(), kWaitMs);
    QVERIFY(portAccepts(8989));
    QCOMPARE(m_fx.setting(QStringLiteral("config/pt")), portAfter);
    const QJsonObject started =
        QJsonDocument::fromJson(readFile(quenbrixFile(QStringLiteral("quenbrix-started.json")))).object();
    QCOMPARE(started.value(QStringLiteral("argv")).toArray().size(), 1);

    QCOMPARE(receivedLines(), QStringList{QStringLiteral("primaryclassCmd\tTOK***&***12***&***5***&***0***&***")
                                          + cameraKey});
    // The lesson record stays as it was, no lesson information is asked for.
    QCOMPARE(lesson->lesson_id, QStringLiteral("99"));
    QCOMPARE(lesson->teach_type, QStringLiteral("1"));
    QCOMPARE(lesson->course_mode, 2);
    QVERIFY(m_fx.server().requests(OpeningFixture::kLessonInfoPath).isEmpty());
    QVERIFY(home->m_lessonLock.tryLock());
    home->m_lessonLock.unlock();
    // Neither the token nor the answer reach the log in the clear.
    for (const QString &line : OpeningFixture::logLines(QStringLiteral("primaryclassCmd")))
        QVERIFY2(!line.contains(QStringLiteral("TOK***&***")), qPrintable(line));

    // The program's end brings the home window back.
    home->handleToCloseWnd();
    QVERIFY(home->m_process.state() == QProcess::NotRunning);
    QTRY_VERIFY(home->isVisible());
}

void TestClassroomLaunch::programCommands_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("gammaAfter");
    QTest::newRow("1 tints") << "1" << "1";
    QTest::newRow("0 neutral") << "0" << "0";
    QTest::newRow("true is not 1") << "true" << "0";
    QTest::newRow("empty is off") << "" << "0";
}

void TestClassroomLaunch::programCommands()
{
    QFETCH(QString, message);
    QFETCH(QString, gammaAfter);
    m_fx.setSetting(QStringLiteral("config/gamma"), gammaAfter == QLatin1String("1") ? QStringLiteral("0")
                                                                                     : QStringLiteral("1"));
    HomeWidget *home = m_fx.openHome();
    home->m_lessonTimings.startPauseMs = 200;
    QVERIFY(startProgram(home, {QStringLiteral("send gamma ") + message, QStringLiteral("reconnect")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.setting(QStringLiteral("config/gamma")), gammaAfter, kWaitMs);
    const bool on = gammaAfter == QLatin1String("1");
    QVERIFY(on ? lastRampIs(220, 220) : lastRampIs(255, 0));

    // A new connection gets the stored tint in its answer, and the screen again.
    QTRY_COMPARE_WITH_TIMEOUT(receivedLines().size(), 3, kWaitMs);
    QVERIFY(receivedLines().at(2).startsWith(QStringLiteral("primaryclassCmd\t")));
    QVERIFY(receivedLines().at(2).endsWith(QStringLiteral("***&***") + gammaAfter + QStringLiteral("***&***")
                                           + md5(QByteArray())));
    QVERIFY(on ? lastRampIs(220, 220) : lastRampIs(255, 0));
}

void TestClassroomLaunch::closeEndsOnlyOwnProgram()
{
    // Another program of the same name, not started by this window.
    QTemporaryDir other;
    const QString otherProgram = QDir(other.path()).filePath(QStringLiteral("quenbrix"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), otherProgram));
    QVERIFY(QFile::setPermissions(otherProgram, QFile::ReadOwner | QFile::ExeOwner));
    QProcess stranger;
    stranger.start(otherProgram, {QStringLiteral("60")});
    QVERIFY(stranger.waitForStarted());

    HomeWidget *home = m_fx.openHome();
    home->m_lessonTimings.startPauseMs = 200;
    // The course page's first load has asked for its list (a reload before
    // that would only replace it).
    QVERIFY(m_fx.server().waitForRequest(SchoolCoursePages::kCourseList, kWaitMs));
    // "closeWnd" goes out once the program got the client's next frame, sent
    // after the test saw the home window back.
    QVERIFY(startProgram(home, {QStringLiteral("send to_home"), QStringLiteral("received 3"),
                                QStringLiteral("send closeWnd")}));
    // "to_home": the home window comes back with its course page loaded
    // again, the program keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(home->isVisible(), kWaitMs);
    // (at the first load, and again after "to_home")
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.server().requests(SchoolCoursePages::kCourseList).size() >= 2, kWaitMs);
    QCOMPARE(home->m_process.state(), QProcess::Running);
    home->hide();
    m_fx.server().clearRequests();
    clearRecordedGammaRamps();
    emit home->m_socketServer.SigSendMsg(kStartedAction, QStringLiteral("home seen"));

    // "closeWnd": the program ends, the screen is neutral, the hidden home
    // window shows with its course page loaded again (the program's end,
    // which shows the window too, comes first).
    QTRY_COMPARE_WITH_TIMEOUT(home->m_process.state(), QProcess::NotRunning, kWaitMs);
    QVERIFY(lastRampIs(255, 0));
    QTRY_VERIFY(home->isVisible());
    QVERIFY(m_fx.server().waitForRequest(SchoolCoursePages::kCourseList, kWaitMs));
    QCOMPARE(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished();
}

void TestClassroomLaunch::toLoginEndsProgramAndShowsLogin()
{
    m_fx.setSetting(QStringLiteral("config/gamma"), QStringLiteral("1"));
    HomeWidget *home = m_fx.openHome();
    home->m_lessonTimings.startPauseMs = 200;
    const QPointer<zorv::QtLoginForm> loginBefore = m_fx.context()->m_loginWidget;
    bool noticeSeen = false;
    answerModalWithText(QStringLiteral("你已被迫下线，请重新登录"), &noticeSeen);
    QVERIFY(startProgram(home, {QStringLiteral("send to_login")}));
    QTRY_VERIFY_WITH_TIMEOUT(noticeSeen, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.context()->m_loginWidget && m_fx.context()->m_loginWidget->isVisible(), kWaitMs);
    QVERIFY(!loginBefore);
    QCOMPARE(home->m_process.state(), QProcess::NotRunning);
    QVERIFY(home->isHidden());
    QVERIFY(lastRampIs(255, 0));
    // The stored tint stays for the next time.
    QCOMPARE(m_fx.setting(QStringLiteral("config/gamma")), QStringLiteral("1"));
    m_fx.context()->m_loginWidget->hide();
}

void TestClassroomLaunch::secondStartWhileRunning()
{
    HomeWidget *home = m_fx.openHome();
    home->m_lessonTimings.startPauseMs = 200;
    QVERIFY(startProgram(home));
    const qint64 pid = home->m_process.processId();
    // The program is back in front of the pupil: the home window shows again
    // and the page asks for the lesson once more.
    home->show();
    bool failureSeen = false;
    const QPointer<QTimer> watcher = answerModalWithText(QStringLiteral("进入房间失败，请稍后重试。"), &failureSeen);
    QElapsedTimer clock;
    clock.start();
    OpeningFixture::dispatch(kPrimaryLive);
    // Well before the start's 30 s limit, which a start that waits for news
    // would reach, with room for a loaded machine.
    QCOMPARE(home->m_lessonTimings.startLimitMs, 30000);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // The watcher must not outlive this test's flag.
    delete watcher.data();
    QVERIFY(!failureSeen);
    QVERIFY(home->isHidden());
    QCOMPARE(home->m_process.processId(), pid);
}

void TestClassroomLaunch::noProgram()
{
    const QString hidden = QDir(programDir()).filePath(QStringLiteral("quenbrix-away"));
    QDir(hidden).removeRecursively();
    QVERIFY(QDir().rename(quenbrixDir(), hidden));
    HomeWidget *home = m_fx.openHome();
    home->m_lessonTimings.startPauseMs = 200;
    bool failureSeen = false;
    answerModalWithText(QStringLiteral("进入房间失败，请稍后重试。"), &failureSeen);
    OpeningFixture::dispatch(kPrimaryLive);
    QVERIFY(failureSeen);
    QVERIFY(home->isVisible());
    QVERIFY(QDir().rename(hidden, quenbrixDir()));
}

void TestClassroomLaunch::openPrimaryClassServesOnly()
{
    HomeWidget *home = m_fx.openHome();
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-primary-class","data":"x"})"));
    QTRY_VERIFY_WITH_TIMEOUT(portAccepts(8989), kWaitMs);
    QCOMPARE(home->m_process.state(), QProcess::NotRunning);
    QVERIFY(!QFile::exists(quenbrixFile(QStringLiteral("quenbrix-started.json"))));
    QVERIFY(home->isVisible());
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TestClassroomLaunch)
#include "tst_classroomlaunch.moc"
