#pragma once

#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QImage;
class QProcess;
class QWidget;

namespace kavolo::test {

// Folder where tests leave screenshots and other artefacts for a person to look at.
QString artifactsDir();

// Folder of the built programs (build/bin).
QString binDir();

// A loopback port where nobody listens right now (free for a server to take,
// or refused for a client to fail against).
quint16 freeLoopbackPort();

// A lock that every test on this machine shares, held by its object's life: the
// constructor waits while another process holds the same name. For what no two
// test runs may use at once, such as a fixed port (the classroom link's 8989):
// ctest's RESOURCE_LOCK orders the tests of one run only, and two checkouts may
// run their suites side by side. Hold it no longer than the fixed thing is used.
class MachineLock
{
public:
    explicit MachineLock(const QString &name);
    // The name of a fixed loopback port's lock.
    static QString portName(quint16 port) { return QStringLiteral("port-%1").arg(port); }
    ~MachineLock();
    MachineLock(const MachineLock &) = delete;
    MachineLock &operator=(const MachineLock &) = delete;

    // False when the lock file could not be opened or locked.
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Counts the events of one type that a widget gets from now on (paints,
// shows, ...), for as long as the counter lives.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *watched, QEvent::Type type)
        : m_type(type)
    {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

// Writes text to a file, creating its folder; returns false on failure.
bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
// The whole program log of a folder: the day backups the log rolled into
// (log_backup_<date>.txt, oldest first), then log.txt.
QByteArray readProgramLog(const QString &folder);

// Calls `answer` with the active modal widget once one appears (polling every
// 50 ms for at most timeoutMs). Use it to press the buttons of a modal box
// that the code under test opens.
void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000);
// Ends every answerNextModal still waiting: a case that expects no modal box
// ends its watch before what the watch writes to goes out of scope.
void stopModalAnswers();

// Returns once everything posted to the calling thread's event queue before the call has been
// handled: a marker queued now has run (false when it did not within timeoutMs). Proof that
// queued work an event started has happened, before a test asserts that nothing more did.
bool flushPostedEvents(int timeoutMs = 30000);

// A PNG picture of one colour.
QByteArray pngBytes(const QColor &colour, const QSize &size = QSize(40, 30));

// Grabs a widget into artifactsDir()/<name>.png.
bool saveScreenshot(QWidget *widget, const QString &name);

// Whether a picture (a logo file or a grab of the place a window shows it)
// shows the product mark: its green tile, white figure and yellow dot, each
// over at least `minPixels` opaque pixels.
bool showsProductMark(const QImage &image, int minPixels = 8);

// What the window shows where `widget` lies: a grab of that part of its window,
// so whatever covers it or paints it counts.
QImage grabWindowArea(QWidget *widget);

// Clicks the centre of `target` as a person does: a press and release on its
// top-level window at that screen point, so that whatever lies on top there
// gets them. Returns false, clicking nothing, when `target` is hidden or
// another widget lies over that point.
bool clickAtScreenPoint(QWidget *target);

// Puts the pointer on the centre of `target`, as a person about to click
// holds it there; returns whether `target` shows and is what lies at that
// screen point. Poll it (QTRY_VERIFY) while layouts settle.
bool pointerOnto(QWidget *target);

// The object name of the widget at a screen point, for failure messages.
QString nameAtScreenPoint(const QPoint &global);

// Starts binDir()/schoolserver with `arguments` (plus its own --port-file) and waits until it
// listens; returns the port, or 0 when it did not come up within timeoutMs. The caller owns the
// process and ends it (terminate() lets it shut down cleanly).
quint16 startSchoolServer(QProcess &process, const QStringList &arguments = {}, int timeoutMs = 10000);

} // namespace kavolo::test
