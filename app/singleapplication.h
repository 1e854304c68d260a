#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QWidget;

// The application object, and the single-instance guard: a second start hands
// its last argument to the running copy, which brings its home window forward.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // The window a second start raises; set after login. Not owned.
    QWidget *m_mainWidget = nullptr;
    // True when another copy answered at start.
    bool m_isRunning = false;

    // The local server name for an executable: its file name, made per user so
    // that no other account can reach or squat it.
    static QString serverNameFor(const QString &executableFileName);

private slots:
    void newLocalConnection();

private:
    void initLocalConnection();

    QLocalServer *m_localServer = nullptr;
    QString m_serverName;
};
