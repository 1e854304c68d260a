// The home window's side of the classroom program: its start with the
// entering box, its end, and the commands it sends over the classroom link.
#include "home/homewidget.h"

#include "cefview/qcefwebview.h"
#include "common/commonhelper.h"
#include "common/qmsgdlg.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/programnames.h"
#include "core/settingskeys.h"
#include "services/screengamma.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <cstring>
#include <memory>

namespace zorv {

namespace {

// A port below this, as read from the context, is replaced by SettingsKey::kDefaultPort, which is
// written back.
constexpr int kLowestPort = 1000;
// The eye-care tint and the neutral screen.
constexpr unsigned short kTintScale = 220;
constexpr int kTintLevel = 220;
constexpr unsigned short kNeutralScale = 255;
constexpr int kNeutralLevel = 0;

// A text field of a link message: UTF-8 up to its terminating zero.
QString linkText(const char *field, std::size_t size)
{
    // strnlen stops at the field size, so a field without a terminating zero is read only up to
    // its end.
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

} // namespace

QString HomeWidget::classroomProgramPath()
{
    // The classroom program lies in a subfolder of the program folder, its name passed through
    // linuxProgramName.
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("quenbrix/") + linuxProgramName(QStringLiteral("quenbrix.exe")));
}

void HomeWidget::startClassLink()
{
    const PZORVStreamContext link = m_socketServer.streamContext();
    // A stream context reporting running 1 means the server is up, and nothing is emitted.
    if (link && link->running.load() == 1)
        return;
    // For example, a stored port 80 becomes kDefaultPort and is saved, while 8080 is kept.
    int port = m_context ? m_context->getPort() : SettingsKey::kDefaultPort;
    if (port < kLowestPort) {
        port = SettingsKey::kDefaultPort;
        if (m_context)
            m_context->setPort(port);
    }
    emit m_socketServer.SigStartServer(port);
}

void HomeWidget::handlePrimaryClass(QString value)
{
    Q_UNUSED(value)
    startClassLink();
}

void HomeWidget::handleStartThridApp(QString szThridAppPath)
{
    ZLOG << "启动第三方程序：{" << szThridAppPath << "}";
    if (szThridAppPath.isEmpty())
        return;

    // The outcome waits for the process's own notifications, at least the
    // pause and at most the pause plus the limit; it is reported once.
    const int pauseMs = m_lessonTimings.startPauseMs;
    auto waiter = new QObject(this);
    // Shared by the three callbacks: the first of started, FailedToStart or the time limit
    // decides, and later ones return.
    auto decided = std::make_shared<bool>(false);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto report = [this, waiter, decided, clock, pauseMs](bool started) {
        if (*decided)
            return;
        *decided = true;
        // With a 1500 ms pause, a start after 400 ms is reported 1100 ms later; a start after 2000
        // ms is reported at once.
        const int left = qMax<qint64>(0, pauseMs - clock->elapsed());
        QTimer::singleShot(left, this, [this, started] { emit SigStartThridAppFinish(started); });
        // Deleting waiter removes its connections to m_process and cancels the limit timer, so
        // they never fire for this start.
        waiter->deleteLater();
    };
    connect(&m_process, &QProcess::started, waiter, [report] { report(true); });
    connect(&m_process, &QProcess::errorOccurred, waiter, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false);
    });
    QTimer::singleShot(pauseMs + m_lessonTimings.startLimitMs, waiter, [report] { report(false); });

    if (m_process.state() != QProcess::NotRunning) {
        // The program runs already: nothing more to start.
        ZLOG << "classroom program already running";
        report(true);
    } else {
        // start is asynchronous, so the state is usually Starting here and the signals decide.
        m_process.start(szThridAppPath, QStringList(), QIODevice::ReadWrite);
        if (m_process.state() == QProcess::Running)
            report(true);
        else if (m_process.state() == QProcess::NotRunning)
            report(false);
    }

    m_msgDlg.setMsgText(QStringLiteral("正在进入房间，请稍等。"));
    m_msgDlg.hideButtons();
    // The button-less wait box blocks here in its own event loop until handleStartResult accepts
    // it.
    m_msgDlg.exec();
}

void HomeWidget::handleStartResult(bool started)
{
    // The wait box closes on either outcome. Success hides the home window; failure shows a modal
    // message.
    m_msgDlg.accept();
    if (started) {
        hide();
        return;
    }
    QMsgDlg failure;
    failure.setMsgText(QStringLiteral("进入房间失败，请稍后重试。"));
    failure.exec();
}

void HomeWidget::handleThridAppFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    ZLOG << "退出第三方程序：{" << exitCode << "} -- {" << int(exitStatus) << "}";
    // The home window returns whenever the classroom program ends.
    show();
}

void HomeWidget::handleProcessChangeState(QProcess::ProcessState state)
{
    ZLOG << int(state);
}

void HomeWidget::handleClientCmd(ZORVMSG msg)
{
    const QString action = linkText(msg.action, sizeof(msg.action));
    const QString message = linkText(msg.msg, sizeof(msg.msg));
    ZLOG << "Recv msg's action:{" << action << "} -- msg:{" << loggableLinkMessage(action, message) << "}";

    // The key-check message gets one reply with the token, lesson id, student course id, tint flag
    // and hex MD5 of the camera device path, joined by kClassCmdSeparator. The screen tint is set
    // first.
    if (action == QLatin1String(kCheckKeyAction)) {
        ZLOG << "send first cmd to client.";
        const bool tint = m_context && m_context->isGammaOn();
        if (tint)
            setScreenGamma(kTintScale, kTintLevel);
        else
            setScreenGamma(kNeutralScale, kNeutralLevel);
        const QString cameraName =
            m_context && m_context->m_settings ? m_context->m_settings->value(SettingsKey::kCameraName).toString()
                                               : QString();
        // The device path, not the camera name, is hashed. Without a context or settings, the name
        // is empty.
        const QByteArray cameraKey =
            QCryptographicHash::hash(CommonHelper::getCameraDevicePath(cameraName).toLocal8Bit(),
                                     QCryptographicHash::Md5)
                .toHex();
        const QStringList fields{m_context ? m_context->token() : QString(), m_operMessage.lesson_id,
                                 m_operMessage.student_course_id, tint ? QStringLiteral("1") : QStringLiteral("0"),
                                 QString::fromLatin1(cameraKey)};
        emit m_socketServer.SigSendMsg(QLatin1String(kClassCmdAction), fields.join(kClassCmdSeparator));
    } else if (action == QLatin1String("to_home")) {
        SltHandleGoBcak();
    } else if (action == QLatin1String("to_login")) {
        // Both to_login and closeWnd restore the neutral screen before ending the program.
        setScreenGamma(kNeutralScale, kNeutralLevel);
        handleToCloseWnd();
        handleToLogin();
    } else if (action == QLatin1String("closeWnd")) {
        setScreenGamma(kNeutralScale, kNeutralLevel);
        handleToCloseWnd();
    } else if (action == QLatin1String("gamma")) {
        // Only exactly "1" turns the tint on; anything else turns it off, and the choice is stored
        // in the context.
        const bool on = message == QLatin1String("1");
        if (on)
            setScreenGamma(kTintScale, kTintLevel);
        else
            setScreenGamma(kNeutralScale, kNeutralLevel);
        if (m_context)
            m_context->setGammaOn(on);
    }
}

void HomeWidget::handleToCloseWnd()
{
    // Waiting for the program's end delivers its finished signal at once,
    // which shows the window; whether it was hidden is taken before that.
    const bool wasHidden = isHidden();
    // Only the program this window started, never others of the same name.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // terminate asks the program to end. If it has not finished within killWaitMs, kill forces
        // it, followed by a second wait of the same length.
        if (!m_process.waitForFinished(m_lessonTimings.killWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(m_lessonTimings.killWaitMs);
        }
    }
    // Only a window that was hidden while the program ran is shown again and gets its course page
    // reloaded.
    if (wasHidden) {
        show();
        activateWindow();
        reloadCoursePage();
    }
}

} // namespace zorv
