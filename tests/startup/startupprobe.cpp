// Linked only into kavolo_testable, the test build of the client (same main,
// same libraries). With KAVOLO_TEST_PROBE=<file> it lets a process test see
// and answer what the client does, without any branch in product code:
//
// - every window that is shown:            {"event":"shown","class":..,"title":..}
// - every modal message box, which it then answers with its default button:
//                                          {"event":"modal","title":..,"text":..,"icon":..,"buttons":[..]}
// - once the login window is up and no box is open:
//                                          {"event":"running","applicationName":..,"remoteDebugging":..,
//                                           "messageHandler":..,"shellCalls":[..],"cefInitialized":..,
//                                           "cefSwitches":[..],"chromiumFlags":..,"cefUsers":..}
//   then, with KAVOLO_TEST_WARN=<text>, a Qt warning without context, and with
//   KAVOLO_TEST_QUIT=1 it ends the event loop;
// - when the event loop ends:              {"event":"quit","cefInitialized":..}
// - when the application object goes:      {"event":"exit","cefInitialized":..,"cefUsers":..,
//                                           "messageHandler":..,"shellCalls":[..]}
#include "ccefmanager.h"
#include "cefruntime.h"
#include "desktopshell.h"
#include "qtloginform.h"
#include "qtmessagehandler.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The probe is active only when this variable is non-empty, and every record is appended to the
// file it names.
QString probeFile()
{
    return qEnvironmentVariable("KAVOLO_TEST_PROBE");
}

// Each entry opens, appends one compact JSON line and closes the file again, so a test reading the
// file while the client still runs sees every event already written. If the file can't be opened,
// the entry is dropped without any error.
void record(const QJsonObject &entry)
{
    QFile file(probeFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

// Returns true only when the client's own handler is the one installed, and false for Qt's default
// handler or any other handler.
bool ownMessageHandlerInstalled()
{
    // Looking at the current handler means swapping it out for a moment.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    // Reinstalls the handler at once, so the check leaves logging exactly as it found it.
    qInstallMessageHandler(current);
    return current == &zorv::qtMessageHandler;
}

// Returns the calls the desktop shell recorded, as a JSON array of strings, for the "running" and
// "exit" records.
QJsonArray shellCalls()
{
    return QJsonArray::fromStringList(zorv::platform::shell::recordedCalls());
}

// Owned by the application object, so it lives until that object goes. An application-wide event
// filter logs shown windows, and a 50 ms timer answers modal boxes and announces "running" once.
class StartupProbe : public QObject
{
public:
    explicit StartupProbe(QObject *parent)
        : QObject(parent)
    {
        // A filter on qApp sees the events of every object, so each window's Show event is caught
        // without touching any window class.
        qApp->installEventFilter(this);
        connect(&m_poll, &QTimer::timeout, this, &StartupProbe::poll);
        m_poll.start(50);
        // aboutToQuit fires when the event loop ends, which is before recordExit runs during the
        // application object's teardown.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
            record({{QStringLiteral("event"), QStringLiteral("quit")},
                    {QStringLiteral("cefInitialized"), zorv::platform::cef::isInitialized()}});
        });
    }

protected:
    // Child widgets get Show events too, so only widgets that are windows are logged. The base
    // call returns false, so every event still reaches its target unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                record({{QStringLiteral("event"), QStringLiteral("shown")},
                        {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                        {QStringLiteral("title"), widget->windowTitle()}});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void poll()
    {
        // An open message box takes priority and ends this tick, so "running" can't be recorded
        // while a box is up.
        if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            answer(box);
            return;
        }
        // m_running stays true after the first record, so "running" is written at most once. It
        // also waits until a login form is visible.
        if (m_running || !loginWindowShown())
            return;
        m_running = true;
        // remoteDebugging is null when the variable is unset and a string (possibly empty) when it
        // is set, so a test can tell the two apart.
        const QByteArray debugging = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        record({{QStringLiteral("event"), QStringLiteral("running")},
                {QStringLiteral("applicationName"), QCoreApplication::applicationName()},
                {QStringLiteral("remoteDebugging"),
                 qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING") ? QJsonValue(QString::fromUtf8(debugging))
                                                                           : QJsonValue()},
                {QStringLiteral("messageHandler"), ownMessageHandlerInstalled()},
                {QStringLiteral("shellCalls"), shellCalls()},
                {QStringLiteral("cefInitialized"), zorv::platform::cef::isInitialized()},
                {QStringLiteral("cefSwitches"), QJsonArray::fromStringList(zorv::platform::cef::appliedSwitches())},
                {QStringLiteral("chromiumFlags"), QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))},
                {QStringLiteral("cefUsers"), CCefManager::instance().users()}});
        // The warning comes after the "running" record. It goes through "%s", so any percent signs
        // in the text are printed as they are and not read as format codes.
        const QString warning = qEnvironmentVariable("KAVOLO_TEST_WARN");
        if (!warning.isEmpty())
            QMessageLogger().warning("%s", qPrintable(warning));
        // Only the variable's presence counts, so even an empty value quits. The quit is queued
        // with a zero-delay timer, so the loop ends on its next turn rather than inside this slot.
        if (qEnvironmentVariableIsSet("KAVOLO_TEST_QUIT"))
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    void answer(QMessageBox *box)
    {
        // The 50 ms poll sees the same box many times while it stays open. Remembering it gives
        // one "modal" record and one click per box, and the QPointer clears itself if the box is
        // deleted.
        if (m_answered == box)
            return;
        m_answered = box;
        QJsonArray buttons;
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        record({{QStringLiteral("event"), QStringLiteral("modal")},
                {QStringLiteral("title"), box->windowTitle()},
                {QStringLiteral("text"), box->text()},
                {QStringLiteral("icon"), int(box->icon())},
                {QStringLiteral("buttons"), buttons}});
        QAbstractButton *button = box->defaultButton();
        // With no default button, the first button is clicked. A box with no buttons is recorded
        // but left open.
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().constFirst();
        if (button)
            button->click();
    }

    // A QtLoginForm that exists but is hidden does not count.
    static bool loginWindowShown()
    {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (qobject_cast<zorv::QtLoginForm *>(window) && window->isVisible())
                return true;
        }
        return false;
    }

    QTimer m_poll;
    QPointer<QMessageBox> m_answered;
    bool m_running = false;
};

// Registered with qAddPostRoutine, so this runs while the application object is being destroyed,
// after "quit". It captures the final CEF, handler and shell state.
void recordExit()
{
    record({{QStringLiteral("event"), QStringLiteral("exit")},
            {QStringLiteral("cefInitialized"), zorv::platform::cef::isInitialized()},
            {QStringLiteral("cefUsers"), CCefManager::instance().users()},
            {QStringLiteral("messageHandler"), ownMessageHandlerInstalled()},
            {QStringLiteral("shellCalls"), shellCalls()}});
}

// Runs inside the application object's constructor, before main goes on.
void startProbe()
{
    // Without KAVOLO_TEST_PROBE nothing is installed, so the test build runs with no filter, timer
    // or records.
    if (probeFile().isEmpty())
        return;
    new StartupProbe(QCoreApplication::instance());
    qAddPostRoutine(recordExit);
}

} // namespace

// Registers startProbe to run whenever a QCoreApplication (or subclass) is constructed in this
// binary.
Q_COREAPP_STARTUP_FUNCTION(startProbe)
