// Stands in for the classroom program in tests. Tests copy it into a program
// folder as "quenbrix/quenbrix"; everything it reads and writes lies in its
// own folder or in the program folder above it:
// - reads ../kavolo.ini: `config/pt` (1000 or below means 8989) and
//   `config/classKey` (the identity text; built-in default when missing);
// - writes quenbrix-started.json (its argv, working folder and pid) at start;
// - connects to 127.0.0.1 on that port, retrying for 10 s, and opens every
//   connection with "check_key" and the identity text; when the client ends
//   a connection it connects again the same way (and gives up after 10 s);
// - appends every frame it receives as "<action>\t<message>\n" to
//   quenbrix-received.txt;
// - plays quenbrix-script.txt, one step a line, after the first connection:
//     send <action> <message>   one frame (the message is the rest of the line)
//     raw <hex>                 these bytes as they are
//     wait <ms>                 a pause
//     received <n>              waits until n frames have come from the client
//     reconnect                 closes the connection and connects anew
//     exit <code>               ends with that code
//   Without a script, or after its last step, it stays connected.
// It speaks the frame format on its own (not through the client's code), so
// tests see the client against an independent peer.
#include "core/settingskeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kConnectWindowMs = 10000;
constexpr int kConnectRetryMs = 200;
constexpr qint64 kLargestFrameBytes = 16 * 1024 * 1024;

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(value >> 24);
    bytes[1] = char(value >> 16);
    bytes[2] = char(value >> 8);
    bytes[3] = char(value);
    return bytes;
}

qint32 readBigEndian32(const QByteArray &bytes, int at)
{
    return qint32((quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16)
                  | (quint32(uchar(bytes[at + 2])) << 8) | quint32(uchar(bytes[at + 3])));
}

QByteArray frame(const QByteArray &action, const QByteArray &message)
{
    return QByteArrayLiteral("ZORV") + bigEndian32(quint32(8 + action.size() + message.size()))
           + bigEndian32(quint32(action.size())) + action + bigEndian32(quint32(message.size())) + message;
}

class StandIn : public QObject
{
public:
    StandIn()
    {
        const QDir home(QCoreApplication::applicationDirPath());
        m_home = home;
        const QSettings settings(QDir(home.filePath(QStringLiteral(".."))).filePath(QStringLiteral("kavolo.ini")),
                                 QSettings::IniFormat);
        const int port = settings.value(zorv::SettingsKey::kPort).toInt();
        m_port = port <= 1000 || port > 0xffff ? quint16(zorv::SettingsKey::kDefaultPort) : quint16(port);
        m_key = settings.value(zorv::SettingsKey::kClassKey).toString();
        if (m_key.isEmpty())
            m_key = zorv::SettingsKey::kDefaultClassKey;

        QFile script(home.filePath(QStringLiteral("quenbrix-script.txt")));
        if (script.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                if (!line.trimmed().isEmpty())
                    m_script << line;
            }
        }

        connect(&m_socket, &QTcpSocket::connected, this, [this] { onConnected(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_connecting && m_socket.state() != QAbstractSocket::ConnectedState)
                retryLater();
        });
    }

    void start()
    {
        writeStarted();
        connectToClient();
    }

private:
    void writeStarted()
    {
        QJsonArray arguments;
        for (const QString &argument : QCoreApplication::arguments())
            arguments.append(argument);
        const QJsonObject record{
            {QStringLiteral("argv"), arguments},
            {QStringLiteral("cwd"), QDir::currentPath()},
            {QStringLiteral("pid"), QCoreApplication::applicationPid()},
        };
        QSaveFile file(m_home.filePath(QStringLiteral("quenbrix-started.json")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }

    void connectToClient()
    {
        m_connecting = true;
        m_buffer.clear();
        m_connectClock.start();
        attempt();
    }

    void attempt()
    {
        m_socket.abort();
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    }

    void retryLater()
    {
        if (m_connectClock.elapsed() > kConnectWindowMs) {
            std::fprintf(stderr, "quenbrix stand-in: no client on port %d\n", int(m_port));
            QCoreApplication::exit(2);
            return;
        }
        QTimer::singleShot(kConnectRetryMs, this, [this] {
            if (m_connecting)
                attempt();
        });
    }

    void onConnected()
    {
        m_connecting = false;
        m_socket.write(frame(QByteArrayLiteral("check_key"), m_key.toUtf8()));
        m_socket.flush();
        if (!m_scriptStarted || m_waitingForReconnect) {
            m_scriptStarted = true;
            m_waitingForReconnect = false;
            QTimer::singleShot(0, this, [this] { runNext(); });
        }
    }

    void onDisconnected()
    {
        if (m_connecting || m_exiting)
            return;
        // The client ended the connection: open a new one, as a real
        // classroom program would, after a pause (a client that refuses
        // every connection is not hammered).
        m_connecting = true;
        QTimer::singleShot(kConnectRetryMs, this, [this] { connectToClient(); });
    }

    void onReadyRead()
    {
        m_buffer += m_socket.readAll();
        while (m_buffer.size() >= 8) {
            if (!m_buffer.startsWith("ZORV")) {
                std::fprintf(stderr, "quenbrix stand-in: bad frame header\n");
                m_socket.abort();
                return;
            }
            const qint64 payload = readBigEndian32(m_buffer, 4);
            if (payload < 8 || payload > kLargestFrameBytes) {
                std::fprintf(stderr, "quenbrix stand-in: bad frame length\n");
                m_socket.abort();
                return;
            }
            if (m_buffer.size() < 8 + payload)
                return;
            const QByteArray body = m_buffer.mid(8, int(payload));
            m_buffer.remove(0, int(8 + payload));
            const qint32 actionLen = readBigEndian32(body, 0);
            const qint32 msgLen = actionLen >= 0 && actionLen <= payload - 8 ? readBigEndian32(body, 4 + actionLen) : -1;
            if (msgLen < 0 || 8 + qint64(actionLen) + msgLen != payload) {
                std::fprintf(stderr, "quenbrix stand-in: bad frame lengths\n");
                m_socket.abort();
                return;
            }
            record(body.mid(4, actionLen), body.mid(8 + actionLen, msgLen));
        }
    }

    void record(const QByteArray &action, const QByteArray &message)
    {
        QFile file(m_home.filePath(QStringLiteral("quenbrix-received.txt")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(action + '\t' + message + '\n');
        file.close();
        ++m_received;
        if (m_awaitReceived > 0 && m_received >= m_awaitReceived) {
            m_awaitReceived = 0;
            QTimer::singleShot(0, this, [this] { runNext(); });
        }
    }

    void runNext()
    {
        if (m_step >= m_script.size())
            return; // stays connected
        const QString line = m_script.at(m_step++);
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("send")) {
            const QString action = rest.section(QLatin1Char(' '), 0, 0);
            const QString message = rest.section(QLatin1Char(' '), 1);
            m_socket.write(frame(action.toUtf8(), message.toUtf8()));
            m_socket.flush();
        } else if (command == QLatin1String("raw")) {
            m_socket.write(QByteArray::fromHex(rest.toLatin1()));
            m_socket.flush();
        } else if (command == QLatin1String("wait")) {
            QTimer::singleShot(rest.toInt(), this, [this] { runNext(); });
            return;
        } else if (command == QLatin1String("received")) {
            if (m_received < rest.toInt()) {
                m_awaitReceived = rest.toInt();
                return;
            }
        } else if (command == QLatin1String("reconnect")) {
            m_waitingForReconnect = true;
            m_connecting = true;
            if (m_socket.state() == QAbstractSocket::ConnectedState) {
                m_socket.disconnectFromHost();
                if (m_socket.state() != QAbstractSocket::UnconnectedState)
                    m_socket.waitForDisconnected(1000);
            }
            connectToClient();
            return;
        } else if (command == QLatin1String("exit")) {
            m_exiting = true;
            if (m_socket.state() == QAbstractSocket::ConnectedState) {
                m_socket.flush();
                m_socket.disconnectFromHost();
                if (m_socket.state() != QAbstractSocket::UnconnectedState)
                    m_socket.waitForDisconnected(1000);
            }
            QCoreApplication::exit(rest.toInt());
            return;
        } else {
            std::fprintf(stderr, "quenbrix stand-in: unknown step \"%s\"\n", qPrintable(line));
        }
        QTimer::singleShot(0, this, [this] { runNext(); });
    }

    QDir m_home;
    quint16 m_port = 0;
    QString m_key;
    QStringList m_script;
    int m_step = 0;
    // Frames received so far, and how many a "received" step waits for.
    int m_received = 0;
    int m_awaitReceived = 0;
    bool m_scriptStarted = false;
    bool m_waitingForReconnect = false;
    bool m_connecting = false;
    bool m_exiting = false;
    QElapsedTimer m_connectClock;
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    StandIn standIn;
    standIn.start();
    return app.exec();
}
