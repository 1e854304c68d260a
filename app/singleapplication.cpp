#include "app/singleapplication.h"

#include "home/homewidget.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>

#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 30000;
constexpr int kReadTimeoutMs = 1000;

// Without a private runtime folder the name lies in the shared temporary
// folder, where another account could have put a server first; only a copy
// run by this user counts as a running copy.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
}
}

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    m_serverName = serverNameFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    initLocalConnection();
}

SingleApplication::~SingleApplication() = default;

QString SingleApplication::serverNameFor(const QString &executableFileName)
{
    // The user's private runtime folder when there is one; otherwise a name
    // in the shared temporary folder that carries the user id.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir() && QFileInfo(runtimeDir).isWritable())
        return QDir(runtimeDir).filePath(executableFileName);
    return QStringLiteral("%1-%2").arg(executableFileName).arg(::getuid());
}

void SingleApplication::initLocalConnection()
{
    m_isRunning = false;
    {
        QLocalSocket socket;
        socket.connectToServer(m_serverName, QIODevice::ReadWrite);
        if (socket.waitForConnected(kConnectTimeoutMs) && peerIsThisUser(socket)) {
            m_isRunning = true;
            const QStringList args = QCoreApplication::arguments();
            QTextStream stream(&socket);
            stream.setCodec("UTF-8");
            stream << (args.size() >= 2 ? args.last() : QString());
            stream.flush();
            socket.waitForBytesWritten(kWriteTimeoutMs);
            return;
        }
    }

    m_localServer = new QLocalServer(this);
    connect(m_localServer, &QLocalServer::newConnection, this, &SingleApplication::newLocalConnection);
    // Only this user may connect.
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_localServer->listen(m_serverName)) {
        // A socket left by a copy that was killed: nobody answered it above.
        if (m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(m_serverName);
            m_localServer->listen(m_serverName);
        }
    }
}

void SingleApplication::newLocalConnection()
{
    QLocalSocket *socket = m_localServer->nextPendingConnection();
    if (!socket)
        return;
    // What the second copy sent is not used.
    socket->waitForReadyRead(kReadTimeoutMs);
    delete socket;

    if (!m_mainWidget)
        return;
    if (auto home = qobject_cast<zorv::HomeWidget *>(m_mainWidget))
        home->handleDeletePlayer();
    m_mainWidget->raise();
    m_mainWidget->activateWindow();
    m_mainWidget->setWindowState((m_mainWidget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_mainWidget->show();
}
