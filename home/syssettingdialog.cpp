/*
 * Lays the settings form on an inner frame of a frameless window and loads the stored update mode
 * and play line from the XML config. Those choices are written back only by handleOk. The download
 * folder is picked into m_szSelectDir; at OK that pick goes to the server context, and the label's
 * text is copied to m_szDownloadPath for the caller to read. An event filter turns a rich-text
 * line into a link that opens the client-download page.
 */
#include "home/syssettingdialog.h"
#include "ui_syssettingdialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>
#include <QSettings>
#include <QUrl>

#include "common/dialoglook.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/settingskeys.h"
#include "core/xmloperation.h"
#include "home/aboutdialog.h"

namespace zorv {

namespace {

const QString kAutoLiveKey = QStringLiteral("autoLive");
const QString kPlayerKey = QStringLiteral("player");
// Values stored under autoLive: "1" updates automatically and "2" asks first. The constructor
// treats any other stored value as "2".
const QString kAutoUpdate = QStringLiteral("1");
const QString kRemindUpdate = QStringLiteral("2");
// Values stored under player. Only an exact "0" checks the first play-line button, so an empty or
// unknown value checks the second.
const QString kPlayLineQtAv = QStringLiteral("0");
const QString kPlayLineMix = QStringLiteral("1");

void setThemePixmap(QLabel *label, const QString &name)
{
    label->setPixmap(QPixmap(QThemePath::instance()->resourcePath(name, QStringLiteral("png"))));
}

} // namespace

const QString SysSettingDialog::kBuiltInClientDownUrl = QStringLiteral("https://www.vantrel.com/client-download");

SysSettingDialog::SysSettingDialog(QWidget *parent)
    : FramelessWindow(parent)
    , ui(new Ui::SysSettingDialog)
{
    // The window takes the frame's size after setupUi. The frame's object name lets style sheets
    // address it.
    auto frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("SysSettingFrame"));
    ui->setupUi(frame);
    resize(frame->size());
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    {
        // The scope keeps the XmlOperation only as long as the reads and the one possible write
        // need it.
        XmlOperation xml;
        QString autoLive;
        xml.getConfigValue(kAutoLiveKey, autoLive);
        if (autoLive == kAutoUpdate) {
            ui->autoUpdateBtn->setChecked(true);
        } else {
            // "0" (stored by the close prompt or the new-version prompt) and
            // anything unknown show as "remind me", which is stored at once.
            ui->msgMeBtn->setChecked(true);
            xml.setConfigValue(kAutoLiveKey, kRemindUpdate);
        }

        QString player;
        xml.getConfigValue(kPlayerKey, player);
        // Exactly one of the two play-line buttons ends up checked, whatever the stored text is.
        const bool qtAv = player == kPlayLineQtAv;
        ui->radioBtn_QtAv->setChecked(qtAv);
        ui->radioBtn_MixPlayer->setChecked(!qtAv);
    }

    ui->closeBtn->setProperty("_close", true);
    connect(ui->closeBtn, &QPushButton::clicked, this, &SysSettingDialog::close);
    connect(ui->downloadPathSettingBtn, &QPushButton::clicked, this, &SysSettingDialog::handleSetDownloadDir);
    connect(ui->updateBtn, &QPushButton::clicked, this, &SysSettingDialog::handleCheckUpdateVersion);
    connect(ui->BtnOk, &QPushButton::clicked, this, &SysSettingDialog::handleOk);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &SysSettingDialog::handleCancel);

    ui->label_5->setText(tr("当前版本：V") + ServerContext::instance()->getShowVersion());

    // With mouse tracking on, the label receives moves without a pressed button. The filter can
    // then switch the cursor and catch the left press; see eventFilter.
    ui->label_Down->installEventFilter(this);
    ui->label_Down->setMouseTracking(true);
    ui->label_Down->setTextFormat(Qt::RichText);
    ui->label_Down->setText(
        QStringLiteral("若更新失败请前往<span style=\"color:#0092F3;\">Vantrel网校官网</span>下载"));

    setThemePixmap(ui->label_setdown, QStringLiteral("setdown"));
    setThemePixmap(ui->label_check_img, QStringLiteral("versionUpdate"));
    setThemePixmap(ui->label_Player, QStringLiteral("playertype"));

    addPanelShadow(ui->panel);

    // Uses the ClientDown value of the server configuration when it is set, and the built-in page
    // when it is empty.
    m_szClientDownUrl = ServerContext::instance()->confValue(QStringLiteral("ClientDown"));
    if (m_szClientDownUrl.isEmpty())
        m_szClientDownUrl = kBuiltInClientDownUrl;
    setWindowTitle(kDialogTitle);
}

SysSettingDialog::~SysSettingDialog()
{
    delete ui;
}

void SysSettingDialog::setDownloadPathText(const QString &path)
{
    ui->downloadPath->setText(path);
}

void SysSettingDialog::handleCheckUpdateVersion()
{
    // Runs its own check and tells the pupil when there is nothing newer.
    AboutDialog prompt;
    // The modal run blocks here until the prompt is closed.
    prompt.exec();
}

void SysSettingDialog::handleSetDownloadDir()
{
    const QString stored = ServerContext::instance()->m_settings->value(SettingsKey::kDownloadPath).toString();
    // The picker opens in the stored folder only when that folder still exists. Otherwise an empty
    // start lets QFileDialog choose where to open.
    const QString start = !stored.isEmpty() && QDir(stored).exists() ? stored : QString();
    // A QFileDialog of our own rather than the static helper, so that the
    // picker is the active modal widget and can be answered without a person.
    QFileDialog picker(this, QStringLiteral("选择下载的存储目录"), start);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly, true);
    // A cancel clears m_szSelectDir, so a later OK pushes no folder, not even one picked earlier
    // in this dialog. value(0) yields an empty string if the list is empty.
    m_szSelectDir = picker.exec() == QDialog::Accepted ? picker.selectedFiles().value(0) : QString();
    if (!m_szSelectDir.isEmpty())
        ui->downloadPath->setText(m_szSelectDir + QLatin1Char('/'));
    ZLOG << "download folder picked:" << m_szSelectDir;
}

void SysSettingDialog::handleOk()
{
    XmlOperation xml;
    xml.setConfigValue(kAutoLiveKey, ui->autoUpdateBtn->isChecked() ? kAutoUpdate : kRemindUpdate);
    // Only a folder picked during this run is pushed. Without a pick, the label still holds the
    // text the home window set, and that text becomes m_szDownloadPath.
    if (!m_szSelectDir.isEmpty())
        ServerContext::instance()->setDownloadPath(m_szSelectDir + QLatin1Char('/'));
    m_szDownloadPath = ui->downloadPath->text();
    // A checked second button stores "1"; otherwise "0" is stored.
    xml.setConfigValue(kPlayerKey, ui->radioBtn_MixPlayer->isChecked() ? kPlayLineMix : kPlayLineQtAv);
    // Closed, not accepted: the caller reads m_szDownloadPath, not the result.
    close();
}

void SysSettingDialog::handleCancel()
{
    close();
}

void SysSettingDialog::handleChangePlayer()
{
}

bool SysSettingDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only the link label is handled here; events for every other object go straight to the base
    // filter.
    if (watched != ui->label_Down)
        return FramelessWindow::eventFilter(watched, event);
    // Any event on the label other than a move, such as a leave or a press, resets the cursor to
    // an arrow. The cursor is set on the dialog, not on the label.
    if (event->type() == QEvent::MouseMove)
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QDesktopServices::openUrl(QUrl(m_szClientDownUrl));
        // Returning true consumes the press, so the label does not process it as well.
        return true;
    }
    return FramelessWindow::eventFilter(watched, event);
}

} // namespace zorv
