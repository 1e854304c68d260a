#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include "entity/qloginresult.h"

class QCefWebView;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class QWebChannel;
class QWidget;
class SingleApplication;

namespace zorv {

class Agency;
class ContextParts;
class DownloadServer;
class HomeWidget;
class JsMessageListener;
class QDownloadFile;
class QHttpClient;
class QLessonInfoEnt;
class QtLoginForm;

// Where a replay stood per teacher video.
struct ReplayPositionSt
{
    qint64 position = 0;
    int kind = 0;
};

// The resume state of one lesson, kept for the whole process.
struct LastPlayInfoSt
{
    double speed = 1.0;
    int rateIndex = 0;
    int volume = 0;
    qint64 position = 0;
    int videoKind = 0;
    ReplayPositionSt replayPositions[3];
    int courseId = 0;
    int lessonId = 0;
    int matchCourseOnly = 0;
};

// Screen state of the client's main windows.
enum ScreenState { ScreenNormal = 0, ScreenFull = 1, ScreenMaximized = 2, ScreenMinimized = 3 };

// The process-wide context: settings, configuration, the logged-in user, the
// current lesson, the page channel and the windows that other parts reach.
// Created on first use; deleted only when the client ends (destroyInstance).
// GUI thread only.
//
// The context sits below the windows and views it holds: the hidden page view,
// the download worker, the home and login windows and the application object
// are made and deleted through the ContextParts the client installs
// (contextparts.h); the windows of the lessons reach the home window only
// through the signals below, which the home window connects.
class ServerContext : public QObject
{
    Q_OBJECT
public:
    static ServerContext *instance();
    // Deletes the context and clears the process-wide pointer: the one way
    // out of the client (the login window's close button, the exit action).
    // The windows are not the context's to delete.
    static void destroyInstance();
    ~ServerContext() override;

    bool initOnLineEnv();
    QByteArray getCookie();
    QJsonObject getLessonInfoJson();
    HomeWidget *getHomeWidget();
    void resetSession();
    void downloadFile(const QString &url, const QString &fileName);
    // Queues the download of one effect resource's picture or sound into the
    // effects folder as <uuid>.<ext> (effectname.h). An empty URL is skipped;
    // a uuid or extension that breaks the name rule, or an address that is not
    // http(s), downloads nothing and is logged. True when queued.
    bool downloadEffectFile(const QString &url, const QString &uuid);
    void updatePlayRecord(const LastPlayInfoSt &record);

    // The login token of every request and page cookie.
    QString token() const;
    // A text of the configuration object (empty when missing).
    QString confValue(const QString &key) const;

    // Settings (kavolo.ini).
    bool initSettings();
    int getPort();
    void setPort(int port);
    QString getTheme();
    QString getApiVersion();
    void setDownloadPath(const QString &path);
    bool isGammaOn();
    // config/gamma := 1 (eye care on) or 0, written as an integer.
    void setGammaOn(bool on);
    void setSound(int volume);
    int getSound();
    void setRate(int rate);
    int getRate();
    QString getDistinctId();
    bool isDevMode();
    void setDevMode(const QString &mode);
    bool getPlayer();
    void saveConfJson();

    // The JSON POST made outside a request worker (login and SMS code).
    static QNetworkReply *post(QNetworkAccessManager &manager, QString &token, QString &url,
                               QJsonObject &param);

    // Utilities.
    static QString maskUserName(const QString &name);
    static QString maskLongName(const QString &name);
    static QString maskPhone(const QString &phone);
    QString getFileVersion(const QString &path = QString());
    QString getShowVersion();
    static QString shortVersion(const QString &version);
    static QString appendTimeParam(const QString &url, const QString &key);
    static void hideTaskBar();
    static void showTaskBar();
    static quintptr findTrayToolbar();
    static void removeDeadTrayIcons(quintptr toolbar);

    // The program folder set by main before anything else runs.
    static void setProgramDir(const QString &dir);
    static QString programDir();

    // The parts of the layers above; installed once, before the first
    // instance() (the client's start-up library does it while the program
    // loads). Not owned.
    static void installParts(ContextParts *parts);
    static ContextParts *parts();

    // The window a second start raises (the application object's), or null;
    // and setting it (nothing without the application object).
    QWidget *mainWidget();
    void setMainWidget(QWidget *window);

    // A lesson window went back to the home window: the home window (made
    // when missing, see getHomeWidget) emits its SigHandleGoback.
    void goBackHome();

signals:
    void HtmlTextGot(const QString &text);

    // Emitted by goBackHome once the home window exists.
    void homeGoBack();
    // A lesson window ends. The home window forgets it as its lesson window
    // (any lesson window when window is null: the lesson view's window holds
    // it) and no lesson is being opened any more.
    void lessonWindowEnded(QWidget *window);
    // The open-course window went back: the home window shows itself again,
    // reloads its course page and deletes the open-course window.
    void openCourseWentBack();

public:
    QCefWebView *m_webView = nullptr;
    HomeWidget *m_homeWidget = nullptr;
    QLoginStorage m_loginStorage;
    QLessonInfoEnt *m_lessonInfo = nullptr;
    QJsonObject m_confJson;
    QString m_layoutQss;
    Agency *m_agency = nullptr;
    QWebChannel *m_webChannel = nullptr;
    QString m_effectsDir;
    QString m_fileVersion;
    QVector<LastPlayInfoSt> m_playRecords;
    int m_screenState = ScreenNormal;
    // The playback speed last chosen in a player frame, at most 2.0; the
    // recorded frame fires its time-line events only at 1.0.
    double m_playSpeed = 1.0;
    // 1280 divided by the width of the screen that shows the main window;
    // written by the cursor watcher of the player frames.
    float m_uiScale = 1.0f;
    QList<JsMessageListener *> m_listeners;
    QtLoginForm *m_loginWidget = nullptr;
    QSettings *m_settings = nullptr;
    DownloadServer *m_downloadServer = nullptr;
    QHttpClient *m_httpClient = nullptr;
    QDownloadFile *m_downloadFile = nullptr;
    SingleApplication *m_app = nullptr;
    // The microphone chosen in the pre-class device check; the speaking seat
    // picks the real-time microphone of that name. Empty until a check ran.
    QString micName;
    // The pupil's round photo saved by the home window (Theme/studentphoto.png);
    // empty until one was saved.
    QString m_photoPath;

private:
    ServerContext();
    void dispatchPageMessage(const QString &text);
    void writeSetting(const QString &key, const QVariant &value);
    QString readSetting(const QString &key);
};

// True while the lesson's side panel holds the right-hand part of the lesson
// window; frameless windows then keep to the narrower video area when dragged.
extern bool narrowVideoArea;

} // namespace zorv
