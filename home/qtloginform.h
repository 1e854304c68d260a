#pragma once

#include <QMutex>
#include <QString>

#include "common/framelesswindow.h"
#include "common/picturelabel.h"

class QEvent;
class QKeyEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Ui {
class QtLoginForm;
}

namespace zorv {

class AboutDialog;
class CDownloadThread;
class LoginSecretStore;
class QMsgDlg;
class QThemeManager;
class UpdateLiveForm;
class QLoginResult;
class ServerContext;

// The login window's timers; tests shorten them.
struct LoginTiming
{
    // One frame of the "登陆中" animation.
    int loginAnimationMs = 500;
    // One second of the SMS-code countdown.
    int codeTickMs = 1000;
    // How long the new home window settles, hidden, before it is shown.
    int homeSettleMs = 100;
    // How long the login waits for the update check at most.
    int checkGuardMs = 30000;
};

// The login window: mobile number with a password or an SMS code, and an
// image code when the server asks for one. A successful login fills the
// context's login record, writes the token file, opens the home window and
// hides this window, which stays alive as the context's login window.
//
// Threads: GUI thread only; replies of m_netManager arrive there.
class QtLoginForm : public FramelessWindow
{
    Q_OBJECT
public:
    QtLoginForm();
    explicit QtLoginForm(const LoginTiming &timing);
    ~QtLoginForm() override;

    static constexpr int kCodeCountdownSeconds = 60;
    // How far the login button row moves down while the image code is shown.
    static constexpr int kImgCodeRowShiftPx = 39;

public slots:
    void on_LoginBtn_clicked();
    void on_CloseBtn_clicked();
    void handleGetCode();
    void PhoneTextChangle(QString szText);
    void OnPNEditTextChanged();
    void OnPWEditTextChanged();
    void refreshImgCode();
    void SetControlStyle(bool bShow);
    bool LabelEventByName(QEvent *event, bool bShow);
    void loginFinished();
    void loginSMFinished();
    void getSMFinished();
    void updateImgCodeFinished();
    void handleTimerGetCode();
    void handleLoging();
    // End of the start-up checks (the update check and its 30 s guard).
    void handleCheckOver();
    void handleTimerCheck();
    void handleUnZipOver(QString szLocalPath);
    // Runs the update window (autoLive "1") or the new-version prompt ("2")
    // when the check found a new version.
    void showUpdateByMode(QString autoLive);

signals:
    void loginSuccess();

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();
    // The checks that must end before a pupil may log in. The update check
    // and the resource packs hook in here; until they exist the check ends
    // at once.
    void runStartupChecks();
    // Fetches the resource packs a client installation may lack, one after
    // the other, behind a box without buttons.
    void checkResourcePacks();
    void fetchPack(const QString &packPath, const QString &unzipFolder, bool classroom);
    // Whether a finished pack may be unpacked: a pack the update manifest
    // lists must match its entry; the classroom program waits for the check.
    bool packMatchesManifest(const QString &path, bool waitForCheck);
    bool checkInput();
    void setImgCodeVisible(bool visible);
    void openHomeWindow(const QLoginResult &reply, const QString &signWay);
    void trackLoginFailure(const QString &signWay, const QString &reason);
    void showNetworkError();
    void openConfiguredUrl(const QString &key, const char *logPrefix);
    QString confText(const QString &key) const;

    // Remembered login: phone number and flag in kavolo.ini, the password in
    // the desktop's secret store.
    void loadRememberedLogin();
    void rememberLogin(const QString &phone, const QString &password);
    void forgetPassword(const QString &phone);
    void handleStoredPassword(const QString &phone, const QString &password, bool found);

    Ui::QtLoginForm *ui = nullptr;
    QNetworkAccessManager *m_netManager = nullptr;
    QNetworkReply *m_loginReply = nullptr;
    QNetworkReply *m_loginSMReply = nullptr;
    QNetworkReply *m_getSMReply = nullptr;
    QNetworkReply *m_imgCodeReply = nullptr;
    int m_loginMode = 1;
    QString m_smsCodeText;
    QString m_passwordText;
    PictureLabel m_imgCodeLabel;
    ServerContext *m_context = nullptr;
    QTimer *m_loginTimer = nullptr;
    QTimer *m_checkTimer = nullptr;
    int m_loginTick = 0;
    QMutex m_checkMutex;
    QThemeManager *m_themeManager = nullptr;
    CDownloadThread *m_updateThread = nullptr;
    UpdateLiveForm *m_updateWindow = nullptr;
    AboutDialog *m_aboutDialog = nullptr;
    QMsgDlg *m_msgDlg = nullptr;
    // Held from the first end of the start-up checks until the destructor.
    bool m_checkLocked = false;
    bool m_canGetCode = true;
    int m_codeCountdown = kCodeCountdownSeconds;
    QTimer *m_codeTimer = nullptr;

    LoginTiming m_timing;
    LoginSecretStore *m_secretStore = nullptr;
};

// Writes the token file read by the crash handler, readable by its owner only.
bool writeTokenFile(const QString &token);

} // namespace zorv
