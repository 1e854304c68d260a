/*
 * Runs the login window. At construction it waits for the update check, or for a guard timer, then
 * offers an update according to autoLive and fetches missing resource packs; packMatchesManifest
 * vets each pack before it is unpacked. The pupil logs in by password or SMS code through the
 * form's own network manager, and takeReply clears each stored reply pointer when that reply
 * finishes. A successful reply fills the shared context, writes the token file and replaces the
 * home window. The phone is remembered in the settings file and the password in LoginSecretStore,
 * whose late answer handleStoredPassword merges without overwriting typed text.
 */
#include "home/qtloginform.h"
#include "ui_qtloginform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrlQuery>

#include "common/commonhelper.h"
#include "common/dialoglook.h"
#include "common/qmsgdlg.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/settingskeys.h"
#include "core/xmloperation.h"
#include "entity/qloginresult.h"
#include "home/aboutdialog.h"
#include "home/cdownloadthread.h"
#include "home/homewidget.h"
#include "home/loginsecretstore.h"
#include "home/qthememanager.h"
#include "home/updateliveform.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"

static void registerHomeResources()
{
    // Q_INIT_RESOURCE is used from this global function because the macro cannot be expanded
    // inside a namespace.
    Q_INIT_RESOURCE(home);
}

namespace zorv {

namespace {

constexpr int kPhoneLength = 11;
constexpr int kSmsCodeLength = 6;
constexpr int kStatusOk = 200;
constexpr int kStatusNeedImgCode = 402;
constexpr int kStatusSmsRefused = 400;
constexpr int kShadowBlurRadius = 30;
constexpr int kLoginRowY = 408;

const QString kSignWayPassword = QStringLiteral("密码");
const QString kSignWaySmsCode = QStringLiteral("验证码登录");
const QString kLoginText = QStringLiteral("立即登录");
const QString kGetCodeText = QStringLiteral("    获取验证码    ");
const QString kNetworkErrorText = QStringLiteral("网络异常，请稍后再试。");
const QString kImgUrlPrefix = QStringLiteral("data:image/jpeg;base64,");

// A "config/" setting of kavolo.ini, read fresh (empty when missing).
QString configValue(const QString &key)
{
    XmlOperation xml;
    QString value;
    xml.getConfigValue(key, value);
    return value;
}

void initHomeResources()
{
    // The static initializer runs the registration once per process, however many login windows
    // are created.
    static const bool registered = (registerHomeResources(), true);
    Q_UNUSED(registered)
}

// The reply that finished. A newer request of the same kind may already sit
// in the member; it stays there for its own finish.
QNetworkReply *takeReply(QObject *sender, QNetworkReply *&member)
{
    // When the slot is called directly rather than by a signal, sender() is null and the stored
    // reply is taken instead.
    auto reply = qobject_cast<QNetworkReply *>(sender);
    if (!reply)
        reply = member;
    if (reply == member)
        member = nullptr;
    return reply;
}

QJsonObject replyObject(QNetworkReply *reply)
{
    return jsonObjectFromBytes(reply->readAll());
}

// Lower-case hex of the UTF-8 bytes: how older versions kept the password.
QString decodeLegacyPassword(const QString &hex)
{
    // A missing setting gives empty text and decodes to an empty password, which
    // loadRememberedLogin treats as no legacy password.
    return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

} // namespace

bool writeTokenFile(const QString &token)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kvtoken.txt"));
    // QSaveFile writes to a temporary file and replaces kvtoken.txt only on commit, so a failed
    // write never leaves a partial token behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The permissions are narrowed to the owner before the token bytes are written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token.toUtf8());
    return file.commit();
}

QtLoginForm::QtLoginForm()
    : QtLoginForm(LoginTiming())
{
}

QtLoginForm::QtLoginForm(const LoginTiming &timing)
    : FramelessWindow(nullptr)
    , m_context(ServerContext::instance())
    , m_timing(timing)
{
    initHomeResources();
    ui = new Ui::QtLoginForm;
    ui->setupUi(this);
    // init must come first, because the checks change LoginBtn and may call handleCheckOver at
    // once.
    init();
    runStartupChecks();
}

QtLoginForm::~QtLoginForm()
{
    // handleCheckOver keeps the mutex locked after it takes it, so its login setup runs only once;
    // the lock is released only here, and only if this form took it.
    if (m_checkLocked)
        m_checkMutex.unlock();
    if (m_loginTimer)
        disconnect(m_loginTimer, &QTimer::timeout, this, &QtLoginForm::handleLoging);
    if (m_aboutDialog)
        m_aboutDialog->deleteLater();
    m_aboutDialog = nullptr;
    // The next login window makes a new worker and window, and checks again.
    if (m_updateThread && CDownloadThread::existingInstance() == m_updateThread) {
        // Disconnected before the worker is destroyed, so nothing it emits meanwhile reaches this
        // half-destroyed form.
        disconnect(m_updateThread, &CDownloadThread::SigOverInit, this, &QtLoginForm::handleCheckOver);
        UpdateLiveForm::destroyInstance();
        CDownloadThread::destroyInstance();
    }
    m_updateThread = nullptr;
    m_updateWindow = nullptr;
    if (m_themeManager)
        m_themeManager->deleteLater();
    m_themeManager = nullptr;
    delete m_msgDlg;
    m_msgDlg = nullptr;
    // The child widgets outlive the form's pointers until the base class
    // deletes them; hiding them (focus loss, editing finished) must not
    // reach this window any more.
    const QList<QObject *> children = findChildren<QObject *>();
    for (QObject *child : children) {
        disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(this);
    }
    delete ui;
    ui = nullptr;
    // Replies in flight belong to the manager and go with it; their slots
    // are never called on a half-destroyed window.
    delete m_netManager;
    m_netManager = nullptr;
}

void QtLoginForm::init()
{
    m_netManager = new QNetworkAccessManager;

    // Accepts 11 digits that start with 1 followed by 3 to 9; partial text is allowed while
    // typing, so checkInput still checks the length.
    ui->phoneNumberEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[1][3,4,5,6,7,8,9][0-9]{9}$")), ui->phoneNumberEdit));

    ui->PasswordLabel->hide();
    ui->PhoneNumberLable->hide();
    SetControlStyle(true);

    ui->labelRegister->setText(QStringLiteral("没有账号？<font color=#333333>立即注册</font>"));

    // The four labels act as links; their left clicks are handled in eventFilter.
    ui->labelPwdLogin->installEventFilter(this);
    ui->labelCodeLogin->installEventFilter(this);
    ui->labelFtPwd->installEventFilter(this);
    ui->labelRegister->installEventFilter(this);

    // The picture label is placed by hand in the same row as imgCodeEdit; setImgCodeVisible keeps
    // both in that row.
    m_imgCodeLabel.setParent(ui->frameLogin);
    m_imgCodeLabel.setObjectName(QStringLiteral("m_imgCodeLabel"));
    m_imgCodeLabel.setGeometry(229, 353, 131, 40);
    m_imgCodeLabel.setScaledContents(true);
    setImgCodeVisible(false);

    // The store is connected before loadRememberedLogin asks it for a password, so an early answer
    // is not lost.
    m_secretStore = new LoginSecretStore(this);
    connect(m_secretStore, &LoginSecretStore::passwordRead, this, &QtLoginForm::handleStoredPassword);
    loadRememberedLogin();

    // Connected only now, so that filling in the remembered values triggers nothing.
    connect(ui->phoneNumberEdit, &QLineEdit::editingFinished, this, &QtLoginForm::OnPNEditTextChanged);
    connect(ui->PasswordEdit, &QLineEdit::editingFinished, this, &QtLoginForm::OnPWEditTextChanged);
    connect(ui->btnClose, &QPushButton::clicked, this, &QtLoginForm::on_CloseBtn_clicked);
    connect(ui->btnGetCode, &QPushButton::clicked, this, &QtLoginForm::handleGetCode);
    connect(ui->phoneNumberEdit, &QLineEdit::textChanged, this, &QtLoginForm::PhoneTextChangle);
    connect(&m_imgCodeLabel, &PictureLabel::click, this, &QtLoginForm::refreshImgCode);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(kShadowBlurRadius);
    ui->frameLogin->setGraphicsEffect(shadow);
    setWindowTitle(kDialogTitle);
}

void QtLoginForm::runStartupChecks()
{
    m_themeManager = new QThemeManager;
    m_checkTimer = new QTimer(this);
    // The guard timer limits the wait for the update check: its first timeout calls
    // handleCheckOver, which stops it.
    m_checkTimer->setInterval(m_timing.checkGuardMs);
    connect(m_checkTimer, &QTimer::timeout, this, &QtLoginForm::handleTimerCheck);
    m_checkTimer->start();
    // The button stays disabled until the check is over, so neither a click nor Enter can log in
    // before then.
    ui->LoginBtn->setText(QStringLiteral("更新检查中"));
    ui->LoginBtn->setEnabled(false);

    const QString autoLive = configValue(QStringLiteral("autoLive"));
    // The worker is a shared instance; the destructor destroys it only while it is still the
    // instance this form holds.
    m_updateThread = CDownloadThread::instance();
    // Only autoLive "1" waits for the worker's signal; any other value ends the check at once.
    if (autoLive == QLatin1String("1")) {
        connect(m_updateThread, &CDownloadThread::SigOverInit, this, &QtLoginForm::handleCheckOver);
        // A worker that has already answered signals no more.
        if (m_updateThread->checkDone())
            QMetaObject::invokeMethod(this, &QtLoginForm::handleCheckOver, Qt::QueuedConnection);
    } else {
        handleCheckOver();
    }
    // Each fetchPack blocks in a modal box, so the update check can finish while the packs are
    // fetched.
    checkResourcePacks();
}

void QtLoginForm::handleCheckOver()
{
    // The worker, the guard timer or a direct call can each arrive here; the button is enabled
    // every time, but the part after the lock runs only once.
    m_checkTimer->stop();
    ui->LoginBtn->setEnabled(true);
    ui->LoginBtn->setText(kLoginText);
    if (!m_checkMutex.tryLock())
        return;
    m_checkLocked = true;
    // This timer only animates the button text while a login request runs.
    m_loginTimer = new QTimer(this);
    m_loginTimer->setInterval(m_timing.loginAnimationMs);
    connect(m_loginTimer, &QTimer::timeout, this, &QtLoginForm::handleLoging);

    if (!m_updateWindow)
        m_updateWindow = UpdateLiveForm::instance();
    const QString autoLive = configValue(QStringLiteral("autoLive"));
    const QString skipVer = configValue(QStringLiteral("SkipVer"));
    const QString skipVsn = configValue(QStringLiteral("SkipVsn"));
    // The update is offered when SkipVer is "0", or when it is "1" and SkipVsn differs from the
    // server version; any other SkipVer, or a SkipVsn equal to that version, offers nothing.
    if (skipVer == QLatin1String("0")
        || (skipVer == QLatin1String("1") && skipVsn != m_updateWindow->GetSerVersion()))
        showUpdateByMode(autoLive);
}

void QtLoginForm::handleTimerCheck()
{
    handleCheckOver();
}

void QtLoginForm::showUpdateByMode(QString autoLive)
{
    if (autoLive == QLatin1String("1")) {
        if (!m_updateWindow || !m_updateWindow->IsNewVersion())
            return;
        // exec runs a nested event loop and blocks here until the update window closes.
        QPointer<UpdateLiveForm> window = m_updateWindow;
        window->StartDownload();
        window->setModal(true);
        window->show();
        window->exec();
    } else if (autoLive == QLatin1String("2")) {
        if (!m_updateThread || !m_updateThread->isNewVersion())
            return;
        // A prompt left over from an earlier call is deleted later before a new one replaces it.
        if (m_aboutDialog)
            m_aboutDialog->deleteLater();
        m_aboutDialog = new AboutDialog;
        QPointer<AboutDialog> prompt = m_aboutDialog;
        prompt->setModal(true);
        prompt->show();
        prompt->exec();
    }
}

void QtLoginForm::checkResourcePacks()
{
    const QDir program(QCoreApplication::applicationDirPath());
    // The base pack comes first and passes no folder, so it unpacks into the manager's current
    // folder, which is the program folder until a later call sets another.
    if (!QFile::exists(program.filePath(QStringLiteral("cef.pak"))))
        fetchPack(QStringLiteral("/updateLive/source.zip"), QString(), false);
    if (!QFile::exists(program.path() + QStringLiteral("/Effects/Congratulations.gif"))
        || !QFile::exists(program.path() + QStringLiteral("/Effects/regret.gif")))
        fetchPack(QStringLiteral("/updateLive/sourceAnswerGif.zip"), program.path() + QStringLiteral("/Effects/"), false);
    const QString classroom = program.path() + QStringLiteral("/quenbrix/");
    if (!QDir(classroom).exists() || !QFile::exists(classroom + QStringLiteral("resources/app.asar"))) {
        QDir().mkpath(classroom);
        // Only the classroom pack requires a manifest match; its folder is created before the
        // download.
        fetchPack(QStringLiteral("/updateLive/primaryclass.zip"), classroom, true);
    }
}

void QtLoginForm::fetchPack(const QString &packPath, const QString &unzipFolder, bool classroom)
{
    // Disconnecting first keeps exactly one connection over repeated calls, so handleUnZipOver
    // runs once per pack.
    disconnect(m_themeManager, &QThemeManager::SigUnZipOver, this, &QtLoginForm::handleUnZipOver);
    connect(m_themeManager, &QThemeManager::SigUnZipOver, this, &QtLoginForm::handleUnZipOver);
    if (!unzipFolder.isEmpty())
        m_themeManager->SetUnZipLocalPath(unzipFolder);
    // The check runs only when the download ends; the QPointer makes it refuse the pack if the
    // form is gone by then.
    QPointer<QtLoginForm> self(this);
    m_themeManager->setPackCheck([self, classroom](const QString &path) {
        return self && self->packMatchesManifest(path, classroom);
    });
    // One box serves every pack and is deleted in the destructor.
    if (!m_msgDlg)
        m_msgDlg = new QMsgDlg;
    QPointer<QMsgDlg> box = m_msgDlg;
    box->hideButtons();
    if (classroom)
        box->startProgress();
    box->setMsgText(QStringLiteral("资源更新中，请不要关闭程序。"));
    // The URL is the configured UpdateLive base plus the pack path; an empty file name saves the
    // pack under the URL's last segment.
    m_themeManager->DownloadZip(confText(QStringLiteral("UpdateLive")) + packPath, QString());
    // Blocks in the box's loop; checkResourcePacks goes on to the next pack only after this
    // returns.
    box->exec();
}

void QtLoginForm::handleUnZipOver(QString szLocalPath)
{
    ZLOG << "pack handled: " << szLocalPath;
    if (m_msgDlg)
        m_msgDlg->finishProgress();
}

bool QtLoginForm::packMatchesManifest(const QString &path, bool waitForCheck)
{
    QPointer<CDownloadThread> worker = m_updateThread;
    // Without the worker there is no manifest to compare with, so nothing is unpacked.
    if (!worker)
        return false;
    if (waitForCheck && !worker->checkDone()) {
        // The classroom program is unpacked only against the manifest: wait
        // for the check (at most as long as the login waits for it).
        QEventLoop loop;
        // Any of three events ends the wait: the check's signal, the worker's destruction or the
        // guard time.
        connect(worker, &CDownloadThread::SigOverInit, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_timing.checkGuardMs, &loop, &QEventLoop::quit);
        // checkDone is asked again after the connections exist, so a check that finished in
        // between is not waited for.
        if (!worker->checkDone())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The QPointer is null here if the worker was destroyed during the wait.
        if (!worker)
            return false;
    }
    const QString name = QFileInfo(path).fileName();
    UpdateFileSt entry;
    if (!worker->serverEntry(name, &entry)) {
        if (waitForCheck)
            ZLOG << "pack not in the update manifest, not unpacked: " << name;
        // A pack missing from the manifest is refused only when the check was awaited, that is for
        // the classroom pack; other packs unpack anyway.
        return !waitForCheck;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    // Both the size and the MD5 must equal the manifest entry; the case of the hex digits does not
    // matter.
    const bool match = file.size() == entry.size
                       && QString::fromLatin1(hash.result().toHex()).compare(entry.MD5, Qt::CaseInsensitive) == 0;
    if (!match)
        ZLOG << "pack does not match the update manifest, not unpacked: " << name;
    return match;
}

// --- remembered login -------------------------------------------------------

void QtLoginForm::loadRememberedLogin()
{
    QSettings *settings = m_context->m_settings;
    // sync first, so values that an earlier login window wrote are read from the file.
    settings->sync();
    const bool autoSave = settings->value(SettingsKey::kLoginAutoSave).toBool();
    const QString phone = settings->value(SettingsKey::kLoginPhone).toString();
    ui->SavePwCheckBox_2->setChecked(autoSave);
    ui->phoneNumberEdit->setText(phone);

    // Older versions kept the password as hex text in kavolo.ini. It is read
    // once and never left there.
    const QString legacy = settings->value(SettingsKey::kLoginPassword).toString();
    if (settings->contains(SettingsKey::kLoginPassword)) {
        settings->remove(SettingsKey::kLoginPassword);
        settings->sync();
        restrictSettingsFile(settings->fileName());
    }
    // With auto-save off, the legacy password has still been removed above but is not used.
    if (!autoSave)
        return;
    const QString legacyPassword = decodeLegacyPassword(legacy);
    // A legacy password is shown at once and moved into the secret store; the store is asked only
    // when there is none, and its answer arrives in handleStoredPassword.
    if (!legacyPassword.isEmpty()) {
        ui->PasswordEdit->setText(legacyPassword);
        if (!phone.isEmpty())
            m_secretStore->writePassword(phone, legacyPassword);
        return;
    }
    if (!phone.isEmpty())
        m_secretStore->readPassword(phone);
}

void QtLoginForm::handleStoredPassword(const QString &phone, const QString &password, bool found)
{
    // The answer may come after the pupil started typing or switched to
    // another number; typed text always wins.
    if (!found || password.isEmpty() || !ui->SavePwCheckBox_2->isChecked()
        || ui->phoneNumberEdit->text() != phone)
        return;
    // In password mode the edit is filled only while empty, with its signals blocked so its
    // handlers do not run.
    if (m_loginMode == 1) {
        if (!ui->PasswordEdit->text().isEmpty())
            return;
        const QSignalBlocker blocker(ui->PasswordEdit);
        ui->PasswordEdit->setText(password);
    } else if (m_passwordText.isEmpty()) {
        // In SMS mode the edit holds the code, so the password waits in m_passwordText until
        // SetControlStyle switches to password mode and shows it.
        m_passwordText = password;
    }
}

void QtLoginForm::rememberLogin(const QString &phone, const QString &password)
{
    QSettings *settings = m_context->m_settings;
    const QString earlierPhone = settings->value(SettingsKey::kLoginPhone).toString();
    settings->setValue(SettingsKey::kLoginAutoSave, true);
    // The phone and password are kept only when both are non-empty, yet auto-save is switched on
    // in every case.
    if (!phone.isEmpty() && !password.isEmpty()) {
        settings->setValue(SettingsKey::kLoginPhone, phone);
        // Only one login is remembered.
        if (!earlierPhone.isEmpty() && earlierPhone != phone)
            m_secretStore->removePassword(earlierPhone);
        m_secretStore->writePassword(phone, password);
    }
    // The old hex password key is removed on every save as well.
    settings->remove(SettingsKey::kLoginPassword);
    settings->sync();
    restrictSettingsFile(settings->fileName());
}

void QtLoginForm::forgetPassword(const QString &phone)
{
    QSettings *settings = m_context->m_settings;
    const QString earlierPhone = settings->value(SettingsKey::kLoginPhone).toString();
    settings->setValue(SettingsKey::kLoginAutoSave, false);
    settings->remove(SettingsKey::kLoginPassword);
    settings->sync();
    restrictSettingsFile(settings->fileName());
    // Both the remembered number's entry and the current number's entry are removed, so a change
    // of number leaves neither stored.
    if (!earlierPhone.isEmpty())
        m_secretStore->removePassword(earlierPhone);
    if (!phone.isEmpty() && phone != earlierPhone)
        m_secretStore->removePassword(phone);
}

// --- form -------------------------------------------------------------------

void QtLoginForm::SetControlStyle(bool bShow)
{
    const QString active = QStringLiteral("font:14px \"微软雅黑\";color:rgba(8,188,149,1);");
    const QString inactive = QStringLiteral("font:14px \"微软雅黑\";color:rgba(153,153,153,1);");
    const int mode = bShow ? 1 : 0;
    // A real mode switch swaps the edit's text: typing 123456 in SMS mode and then choosing
    // password mode keeps 123456 in m_smsCodeText and shows m_passwordText.
    if (mode != m_loginMode) {
        const QString outgoing = ui->PasswordEdit->text().trimmed();
        if (bShow) {
            m_smsCodeText = outgoing;
            ui->PasswordEdit->setText(m_passwordText);
        } else {
            m_passwordText = outgoing;
            ui->PasswordEdit->setText(m_smsCodeText);
        }
    }
    m_loginMode = mode;
    ui->labelPwdLogin->setStyleSheet(bShow ? active : inactive);
    ui->labelCodeLogin->setStyleSheet(bShow ? inactive : active);
    ui->labelPwdLine->setVisible(bShow);
    ui->labelCodeLine->setVisible(!bShow);
    ui->btnGetCode->setVisible(!bShow);
    ui->widget_3->setVisible(!bShow);
    // Mode 1 is password mode with hidden input; mode 0 shows the SMS code in clear text.
    ui->PasswordEdit->setEchoMode(bShow ? QLineEdit::Password : QLineEdit::Normal);
    ui->PasswordEdit->setPlaceholderText(bShow ? QStringLiteral("请输入密码") : QStringLiteral("请输入短信验证码"));
    ui->SavePwCheckBox_2->setVisible(bShow);
    ui->labelFtPwd->setVisible(bShow);
    ui->label->setVisible(bShow);
}

bool QtLoginForm::LabelEventByName(QEvent *event, bool bShow)
{
    // Only a left mouse press is consumed; every other event returns false and is delivered
    // normally.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    SetControlStyle(bShow);
    return true;
}

bool QtLoginForm::eventFilter(QObject *obj, QEvent *event)
{
    // The form is gone while the base class tears the window down.
    if (!ui)
        return FramelessWindow::eventFilter(obj, event);
    const bool watched = obj == ui->labelPwdLogin || obj == ui->labelCodeLogin || obj == ui->labelFtPwd
                         || obj == ui->labelRegister;
    if (!watched)
        return FramelessWindow::eventFilter(obj, event);
    // Events other than a left press on the watched labels return false, so they are delivered
    // normally.
    if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    if (obj == ui->labelPwdLogin) {
        SetControlStyle(true);
    } else if (obj == ui->labelCodeLogin) {
        SetControlStyle(false);
    } else if (obj == ui->labelFtPwd) {
        openConfiguredUrl(QStringLiteral("FindPwd"), " ---------------- ");
    } else {
        openConfiguredUrl(QStringLiteral("Register"), " ---------------- szReg:");
        QTrackData track;
        track.eventName = QStringLiteral("login_registration_page_popup");
        track.properties.setString(QStringLiteral("original_page"), QStringLiteral("点击注册"));
        track.properties.setString(QStringLiteral("plat"), QStringLiteral("DT"));
        QSensorsManger::instance()->track(track);
    }
    return true;
}

void QtLoginForm::openConfiguredUrl(const QString &key, const char *logPrefix)
{
    const QString url = confText(key);
    // fromUserInput adds a scheme to a bare address; a missing or non-text setting gives an empty
    // URL.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
    ZLOG << logPrefix << url;
}

QString QtLoginForm::confText(const QString &key) const
{
    const QJsonValue value = m_context->m_confJson.value(key);
    return value.isString() ? value.toString() : QString();
}

void QtLoginForm::PhoneTextChangle(QString szText)
{
    // Any change of the number clears the password or code, so a remembered password is never sent
    // with another number.
    Q_UNUSED(szText)
    ui->PasswordEdit->clear();
}

void QtLoginForm::OnPNEditTextChanged()
{
    // The hint shows unless exactly 11 characters were entered.
    ui->PhoneNumberLable->setVisible(ui->phoneNumberEdit->text().length() != kPhoneLength);
}

void QtLoginForm::OnPWEditTextChanged()
{
    ui->PasswordLabel->setVisible(ui->PasswordEdit->text().isEmpty());
}

bool QtLoginForm::checkInput()
{
    const QString phone = ui->phoneNumberEdit->text().trimmed();
    const QString code = ui->PasswordEdit->text().trimmed();
    if (phone.length() != kPhoneLength) {
        ui->PhoneNumberLable->setText(QStringLiteral("手机号格式错误哟~"));
        ui->PhoneNumberLable->show();
        return false;
    }
    // Password mode needs any text, while SMS mode needs exactly 6 characters after trimming.
    if (m_loginMode == 1 && code.isEmpty()) {
        ui->PasswordLabel->setText(QStringLiteral("密码不能为空哟~"));
        ui->PasswordLabel->show();
        return false;
    }
    if (m_loginMode == 0 && code.length() != kSmsCodeLength) {
        ui->PasswordLabel->setText(QStringLiteral("验证码长度不对~"));
        ui->PasswordLabel->show();
        return false;
    }
    ui->PhoneNumberLable->hide();
    ui->PasswordLabel->hide();
    return true;
}

void QtLoginForm::setImgCodeVisible(bool visible)
{
    // Hiding the picture row moves the rows below it up by kImgCodeRowShiftPx; showing it returns
    // them to their places, for example the login button to y 408.
    const int shift = visible ? 0 : kImgCodeRowShiftPx;
    ui->imgCodeEdit->setVisible(visible);
    m_imgCodeLabel.setVisible(visible);
    ui->imgCodeEdit->move(53, 353);
    m_imgCodeLabel.move(229, 353);
    ui->LoginBtn->move(53, kLoginRowY - shift);
    ui->SavePwCheckBox_2->move(53, 468 - shift);
    ui->labelFtPwd->move(320, 468 - shift);
    ui->label->move(304, 470 - shift);
}

// --- requests ---------------------------------------------------------------

void QtLoginForm::on_LoginBtn_clicked()
{
    if (!checkInput())
        return;
    // The button is disabled until the reply arrives, so only one login request runs at a time.
    ui->LoginBtn->setEnabled(false);
    if (m_loginTimer)
        m_loginTimer->start();

    // The token is empty because the login request is made before a token exists.
    QString token;
    QJsonObject body;
    body.insert(QStringLiteral("mobile"), ui->phoneNumberEdit->text());
    if (m_loginMode == 1) {
        QString url = confText(QStringLiteral("PostLogin"));
        body.insert(QStringLiteral("password"), ui->PasswordEdit->text());
        body.insert(QStringLiteral("source"), QStringLiteral("dt"));
        // img_code is sent only while the picture row shows, that is after a 402 reply.
        if (ui->imgCodeEdit->isVisible())
            body.insert(QStringLiteral("img_code"), ui->imgCodeEdit->text().trimmed());
        // The pointer is kept so takeReply can tell this reply from a newer one.
        m_loginReply = ServerContext::post(*m_netManager, token, url, body);
        connect(m_loginReply, &QNetworkReply::finished, this, &QtLoginForm::loginFinished);
    } else {
        QString url = confText(QStringLiteral("PostLoginSM"));
        body.insert(QStringLiteral("sms_code"), ui->PasswordEdit->text().trimmed());
        body.insert(QStringLiteral("source"), QStringLiteral("dt"));
        m_loginSMReply = ServerContext::post(*m_netManager, token, url, body);
        connect(m_loginSMReply, &QNetworkReply::finished, this, &QtLoginForm::loginSMFinished);
    }
}

void QtLoginForm::handleLoging()
{
    // The text cycles through 0, 1, 2 and 3 dots; the tick after 3 dots resets the counter to 0.
    if (m_loginTick < 0 || m_loginTick > 3)
        m_loginTick = 0;
    ui->LoginBtn->setText(QStringLiteral("登陆中") + QString(m_loginTick, QLatin1Char('.')));
    ++m_loginTick;
}

void QtLoginForm::showNetworkError()
{
    // Blocks in its own loop until dismissed, so the caller tracks the failure only afterwards.
    QMsgDlg box;
    box.setMsgText(kNetworkErrorText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void QtLoginForm::trackLoginFailure(const QString &signWay, const QString &reason)
{
    QTrackData track;
    track.eventName = QStringLiteral("login_fail");
    track.properties.setString(QStringLiteral("sign_way"), signWay);
    track.properties.setString(QStringLiteral("reason_for_failure"), reason);
    track.setCommonProperties();
    QSensorsManger::instance()->track(track);
}

void QtLoginForm::loginFinished()
{
    // A null result means there is neither a sender nor a stored reply, so there is nothing to
    // handle.
    QNetworkReply *reply = takeReply(sender(), m_loginReply);
    if (!reply)
        return;
    // deleteLater keeps the reply readable for the rest of this slot.
    reply->deleteLater();
    ui->LoginBtn->setEnabled(true);
    if (m_loginTimer)
        m_loginTimer->stop();
    ui->LoginBtn->setText(kLoginText);

    if (reply->error() != QNetworkReply::NoError) {
        ZLOG << int(reply->error()) << " --- " << reply->errorString();
        // The reason is copied before the box's nested loop runs, and only the copy is used after
        // it.
        const QString reason = reply->errorString();
        showNetworkError();
        trackLoginFailure(kSignWayPassword, reason);
        return;
    }
    const QJsonObject object = replyObject(reply);
    ZLOG << "jsonObj:" << object;
    QLoginResult result;
    result.FillFromReply(object);

    if (result.status_code == kStatusOk) {
        const QString phone = ui->phoneNumberEdit->text();
        const QString password = ui->PasswordEdit->text();
        // Unticked means the pupil does not want the password kept: an
        // earlier remembered one goes too.
        if (ui->SavePwCheckBox_2->isChecked())
            rememberLogin(phone, password);
        else
            forgetPassword(phone);
        emit loginSuccess();
        // With an empty data part the login counts as successful, but no home window opens and the
        // form stays.
        if (!result.data.isEmpty()) {
            openHomeWindow(result, kSignWayPassword);
            setImgCodeVisible(false);
        }
        return;
    }
    ui->PasswordLabel->setText(result.message + QLatin1Char('.'));
    ui->PasswordLabel->show();
    // A 402 status shows the picture row; a new picture is fetched after every failed login,
    // whether the row shows or not.
    if (result.status_code == kStatusNeedImgCode)
        setImgCodeVisible(true);
    refreshImgCode();
}

void QtLoginForm::loginSMFinished()
{
    QNetworkReply *reply = takeReply(sender(), m_loginSMReply);
    if (!reply)
        return;
    reply->deleteLater();
    if (m_loginTimer)
        m_loginTimer->stop();
    // An SMS reply also ends the code countdown, so a new code can be requested at once. Unlike
    // the password path, an SMS login changes no remembered values.
    ui->btnGetCode->setEnabled(true);
    ui->btnGetCode->setText(kGetCodeText);
    if (m_codeTimer)
        m_codeTimer->stop();
    m_canGetCode = true;
    ui->LoginBtn->setEnabled(true);
    ui->LoginBtn->setText(kLoginText);

    if (reply->error() != QNetworkReply::NoError) {
        ZLOG << int(reply->error()) << " --- " << reply->errorString();
        const QString reason = reply->errorString();
        showNetworkError();
        trackLoginFailure(kSignWaySmsCode, reason);
        return;
    }
    const QJsonObject object = replyObject(reply);
    ZLOG << "jsonObj:" << object;
    QLoginResult result;
    result.FillFromReply(object);
    if (result.status_code == kStatusOk) {
        emit loginSuccess();
        if (!result.data.isEmpty())
            openHomeWindow(result, kSignWaySmsCode);
        return;
    }
    ui->PasswordLabel->setText(result.message + QLatin1Char('.'));
    ui->PasswordLabel->show();
}

void QtLoginForm::openHomeWindow(const QLoginResult &reply, const QString &signWay)
{
    m_context->m_loginStorage.AnalyzeJosnToEntity(reply.ToLoginJson());
    if (!writeTokenFile(m_context->token()))
        ZLOG << "token file not written";

    hide();
    // Any home window from an earlier login is deleted and the member cleared before the new
    // window is obtained.
    if (m_context->m_homeWidget) {
        delete m_context->m_homeWidget;
        m_context->m_homeWidget = nullptr;
    }
    HomeWidget *home = m_context->getHomeWidget();
    if (m_context->m_app)
        m_context->setMainWidget(home);

    // The new window settles (its page view starts) before it appears.
    home->hide();
    QElapsedTimer settle;
    settle.start();
    // Events are processed for homeSettleMs while the window is hidden, and each processEvents
    // call is itself limited to that many milliseconds.
    while (settle.elapsed() < m_timing.homeSettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, m_timing.homeSettleMs);
    home->show();
    CommonHelper::moveToScreenCenter(home);

    QTrackData track;
    track.eventName = QStringLiteral("login_success");
    track.properties.setString(QStringLiteral("sign_way"), signWay);
    track.setCommonProperties();
    QSensorsManger::instance()->track(track);
    ZLOG << "Login完成.";
}

void QtLoginForm::handleGetCode()
{
    // m_canGetCode blocks repeat requests until the countdown ends or an SMS login reply arrives.
    if (!m_canGetCode)
        return;
    // The countdown timer is created once and reused for later requests.
    if (!m_codeTimer) {
        m_codeTimer = new QTimer(this);
        m_codeTimer->setInterval(m_timing.codeTickMs);
        connect(m_codeTimer, &QTimer::timeout, this, &QtLoginForm::handleTimerGetCode);
    }
    ui->btnGetCode->setEnabled(false);
    m_codeCountdown = kCodeCountdownSeconds;
    m_codeTimer->start();
    m_canGetCode = false;

    QString token;
    QString url = confText(QStringLiteral("getShortMessage"));
    QJsonObject body;
    body.insert(QStringLiteral("mobile"), ui->phoneNumberEdit->text());
    body.insert(QStringLiteral("type"), QStringLiteral("login"));
    m_getSMReply = ServerContext::post(*m_netManager, token, url, body);
    connect(m_getSMReply, &QNetworkReply::finished, this, &QtLoginForm::getSMFinished);
}

void QtLoginForm::handleTimerGetCode()
{
    // The value is shown before it is decreased: from N the button shows N down to 0, and the tick
    // that takes it to -1 re-enables the button, so there are N + 1 ticks in all.
    ui->btnGetCode->setText(QStringLiteral("    ") + QString::number(m_codeCountdown) + QStringLiteral("秒    "));
    --m_codeCountdown;
    if (m_codeCountdown < 0) {
        ui->btnGetCode->setEnabled(true);
        ui->btnGetCode->setText(kGetCodeText);
        m_canGetCode = true;
        m_codeTimer->stop();
    }
}

void QtLoginForm::getSMFinished()
{
    QNetworkReply *reply = takeReply(sender(), m_getSMReply);
    if (!reply)
        return;
    reply->deleteLater();
    ZLOG << "getSMreply";
    if (reply->error() != QNetworkReply::NoError) {
        showNetworkError();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    const QJsonObject object = document.object();
    ZLOG << "获取短信验证码：" << object;
    // A body that is not JSON is logged and otherwise ignored; only status 400 shows the server's
    // message.
    if (error.error != QJsonParseError::NoError)
        return;
    if (jsonValueToInt(object.value(QStringLiteral("status_code"))) == kStatusSmsRefused) {
        ui->PasswordLabel->setText(jsonValueToString(object.value(QStringLiteral("message"))) + QLatin1Char('.'));
        ui->PasswordLabel->show();
    }
}

void QtLoginForm::refreshImgCode()
{
    QUrl url = QUrl::fromUserInput(confText(QStringLiteral("getImgCode")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mobile"), ui->phoneNumberEdit->text());
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("login"));
    url.setQuery(query);
    // A newer picture replaces the one still on its way.
    if (m_imgCodeReply) {
        // Disconnected before the abort, which emits finished, so the old reply runs no handler.
        m_imgCodeReply->disconnect(this);
        m_imgCodeReply->abort();
        m_imgCodeReply->deleteLater();
    }
    m_imgCodeReply = m_netManager->get(QNetworkRequest(url));
    connect(m_imgCodeReply, &QNetworkReply::finished, this, &QtLoginForm::updateImgCodeFinished);
}

void QtLoginForm::updateImgCodeFinished()
{
    QNetworkReply *reply = takeReply(sender(), m_imgCodeReply);
    if (!reply)
        return;
    reply->deleteLater();
    // A failed picture request changes nothing on the form.
    if (reply->error() != QNetworkReply::NoError)
        return;
    ZLOG << "updateIMGCode";
    const QJsonObject object = replyObject(reply);
    const int status = object.value(QStringLiteral("status_code")).toInt();
    const QString message = jsonValueToString(object.value(QStringLiteral("message")));
    ZLOG << object << status << message;
    if (status != kStatusOk) {
        ui->PasswordLabel->setText(message + QLatin1Char('.'));
        ui->PasswordLabel->show();
        return;
    }
    const QJsonObject data = jsonValueToObject(object.value(QStringLiteral("data")));
    const QString imgUrl = jsonValueToString(data.value(QStringLiteral("img_url")));
    QPixmap picture;
    // The first kImgUrlPrefix.length() characters are skipped and the rest decoded from base64;
    // data that does not load as an image leaves an empty pixmap in the label.
    picture.loadFromData(QByteArray::fromBase64(imgUrl.mid(kImgUrlPrefix.length()).toLatin1()));
    m_imgCodeLabel.setPixmap(picture);
}

// --- window -----------------------------------------------------------------

void QtLoginForm::on_CloseBtn_clicked()
{
    ServerContext::destroyInstance();
    // The member is cleared at once because it would otherwise point at the destroyed context.
    m_context = nullptr;
    close();
    QCoreApplication::quit();
}

void QtLoginForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A click does nothing while the button is disabled (checking or logging in).
        ui->LoginBtn->click();
    }
    // Every key press is accepted, so none is passed on to the parent widget.
    event->accept();
}

} // namespace zorv
