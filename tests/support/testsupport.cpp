/*
 * Shared helpers of the test programs: folders taken from environment variables, bounded waits on
 * the event loop, a lock shared between processes through flock, picture checks and grabs, and
 * clicks sent at the screen point where a widget really lies. The event flush, the modal answer
 * and the school server start each poll until their condition holds or their timeout passes. The
 * server start learns the server's port through a file the server writes once it listens.
 */
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTcpServer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavolo::test {

QString artifactsDir()
{
    // The folder is created on every call, so callers can write into it at once.
    QString dir = qEnvironmentVariable("KAVOLO_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("kavolo-test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

QString binDir()
{
    const QString dir = qEnvironmentVariable("KAVOLO_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

quint16 freeLoopbackPort()
{
    // Listening on port 0 lets the system pick a port; if listen fails, serverPort gives 0. The
    // port is released before it is returned.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

MachineLock::MachineLock(const QString &name)
{
    // Not QDir::tempPath(): TMPDIR may differ between the runs that share the lock.
    const QByteArray path = "/tmp/kavolo-test-" + name.toUtf8() + ".lock";
    // flock() needs no more than a read-only descriptor, and one user's file may be
    // another's to read only: open it so, creating it readable by every user. An
    // existing file is opened without O_CREAT, which the kernel refuses in /tmp for
    // another user's file (fs.protected_regular) even when it could be read.
    for (;;) {
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 || errno != ENOENT)
            break;
        // O_EXCL fails with EEXIST when another run created the file between the two opens; the
        // loop then goes back to opening it as an existing file.
        m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            ::fchmod(m_fd, 0644); // whatever the umask took away
            break;
        }
        if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        qWarning("MachineLock: cannot open %s: %s", path.constData(), strerror(errno));
        return;
    }
    int locked;
    // flock blocks until no other descriptor holds the lock; an interruption by a signal is
    // retried.
    do {
        locked = ::flock(m_fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // On failure the object holds no descriptor, so the destructor does nothing and the caller
    // carries on without the lock.
    if (locked != 0) {
        qWarning("MachineLock: cannot lock %s: %s", path.constData(), strerror(errno));
        ::close(m_fd);
        m_fd = -1;
    }
}

MachineLock::~MachineLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor lets go of the lock
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are made first so a path in a new folder can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure.
    return file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray readProgramLog(const QString &folder)
{
    const QDir dir(folder);
    QByteArray log;
    // Backups are joined in name order before log.txt; a missing file adds nothing, because
    // readFile gives empty bytes.
    for (const QString &backup :
         dir.entryList({QStringLiteral("log_backup_*.txt")}, QDir::Files, QDir::Name))
        log += readFile(dir.filePath(backup));
    return log + readFile(dir.filePath(QStringLiteral("log.txt")));
}

bool flushPostedEvents(int timeoutMs)
{
    // Two rounds: work that a queued call queues in its turn is handled as well.
    for (int round = 0; round < 2; ++round) {
        // done is shared so the queued lambda still has it if the loop returns on timeout before
        // it runs.
        auto done = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        while (!*done) {
            if (clock.elapsed() > timeoutMs)
                return false;
            // Each call processes events for at most 50 ms, so the timeout is checked between
            // calls.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    return true;
}

namespace {
const char kModalAnswerName[] = "kavolo-test-modal-answer";
} // namespace

void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    // Parented to qApp under a fixed name, so stopModalAnswers finds it among qApp's direct
    // children.
    auto timer = new QTimer(qApp);
    timer->setObjectName(QLatin1String(kModalAnswerName));
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, answer, timeoutMs] {
        // The timer stops and is scheduled for deletion before answer runs, so a dialog that
        // answer opens, or an event loop it spins, is not answered again by this timer.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(50);
}

// Drops every answer still waiting, so one test's leftover timer cannot answer a later test's
// dialog.
void stopModalAnswers()
{
    for (QTimer *timer : qApp->findChildren<QTimer *>(QLatin1String(kModalAnswerName), Qt::FindDirectChildrenOnly))
        delete timer;
}

QByteArray pngBytes(const QColor &colour, const QSize &size)
{
    // ARGB32 keeps the colour's alpha in the PNG.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool showsProductMark(const QImage &picture, int minPixels)
{
    // Converted to ARGB32 so each scan line can be read as QRgb values.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int green = 0;
    int white = 0;
    int yellow = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Pixels with any noticeable transparency (alpha below 250) are left out of all three
            // counts.
            if (qAlpha(c) < 250)
                continue;
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // Example: (40,180,150) counts as green; (250,200,50) counts as yellow.
            green += g > 140 && r < 80 && b > 100 && b < g;
            white += r > 245 && g > 245 && b > 245;
            yellow += r > 240 && g > 180 && g < 225 && b < 100;
        }
    }
    // The check passes only when all three counts reach minPixels.
    return green >= minPixels && white >= minPixels && yellow >= minPixels;
}

QImage grabWindowArea(QWidget *widget)
{
    QWidget *window = widget->window();
    // Takes the window's pixels in the widget's rectangle, so anything the window paints over that
    // rectangle appears too.
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

bool saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return false;
    // Grabs the widget alone; false for a null widget or a failed save.
    return widget->grab().save(QDir(artifactsDir()).filePath(name + QStringLiteral(".png")));
}

bool clickAtScreenPoint(QWidget *target)
{
    if (!target || !target->isVisible())
        return false;
    QWidget *window = target->window();
    const QPoint global = target->mapToGlobal(target->rect().center());
    // The click goes ahead only when the target is the topmost widget at its centre; a covering
    // widget makes this return false instead of being clicked.
    if (QApplication::widgetAt(global) != target || !window->windowHandle())
        return false;
    // The click goes to the window handle in window coordinates, so the widget under the point
    // receives it through normal hit-testing.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(global));
    return true;
}

bool pointerOnto(QWidget *target)
{
    if (!target || !target->isVisible())
        return false;
    const QPoint global = target->mapToGlobal(target->rect().center());
    if (QCursor::pos() != global)
        QCursor::setPos(global);
    // The cursor moves only when it is not already there; the result says whether the target lies
    // under it.
    return QApplication::widgetAt(global) == target;
}

QString nameAtScreenPoint(const QPoint &global)
{
    QWidget *widget = QApplication::widgetAt(global);
    return widget ? widget->objectName() : QStringLiteral("(nothing)");
}

quint16 startSchoolServer(QProcess &process, const QStringList &arguments, int timeoutMs)
{
    QString portFile;
    {
        // Only a unique name is wanted; the server writes the file itself once it listens.
        QTemporaryFile reserve(QDir::temp().filePath(QStringLiteral("schoolserver-XXXXXX.port")));
        if (!reserve.open())
            return 0;
        portFile = reserve.fileName();
    }
    // The server's error output appears in the test's own output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QDir(binDir()).filePath(QStringLiteral("schoolserver")),
                  QStringList(arguments) << QStringLiteral("--port-file") << portFile);
    QElapsedTimer elapsed;
    elapsed.start();
    quint16 port = 0;
    // Polls until a port is read, the timeout passes or the process exits; waitForFinished(20)
    // pauses for 20 ms and also notices an exit.
    while (port == 0 && elapsed.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
        process.waitForFinished(20);
        // Until the server writes the file, it is missing or empty and toUInt gives 0, so the loop
        // goes on.
        port = quint16(readFile(portFile).trimmed().toUInt());
    }
    // The port file is removed either way; 0 means a timeout, a server that exited, or an
    // unreadable file.
    QFile::remove(portFile);
    return port;
}

} // namespace kavolo::test
