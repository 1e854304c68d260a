/*
 * Runs the installer window. Install, once the agreement is checked, fixes the install folder and
 * starts a copy thread. That thread stops the running client, copies the package's own files into
 * the folder and then starts the download pool. The install is over only when the copy has ended
 * (`m_copyOver`) and the pool's end marker has arrived (`m_downloadOver`), and whichever of the
 * two comes second emits `SigInstallOver`. A finish thread then writes the launchers and
 * "uninstall.txt", and `SigAllOver` shows the welcome button. A pool failure shows a message and
 * exits with code 1.
 */
#include "tools/setup/zorvinstall.h"

#include "ui_zorvinstall.h"

#include "common/qmoiveex.h"
#include "core/programnames.h"
#include "tools/setup/cdownlaodpool.h"
#include "tools/setup/installpaths.h"
#include "tools/setup/vantrellauncher.h"
#include "tools/shared/qmsg.h"
#include "tools/shared/qpublictool.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QMovie>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace zorv {

namespace {

const QString kProgMovie = QStringLiteral(":/zorvInstall/Resources/installProg.gif");
const QString kSucMovie = QStringLiteral(":/zorvInstall/Resources/installSuc.gif");
const QString kOverMarker = QStringLiteral("TASK_DOWNLOAD_OVER");
// Both animations are scaled to this size.
const QSize kMovieSize(750, 280);

// The package's files: the Windows patterns; the scan adds the Linux program forms.
const QStringList &packagePatterns()
{
    // The Linux program forms are not in this list.
    static const QStringList patterns{
        QStringLiteral("*.bin"), QStringLiteral("*.exe"), QStringLiteral("*.dat"), QStringLiteral("*.pak"),
        QStringLiteral("*.xml"), QStringLiteral("*.qm"),  QStringLiteral("*.ini"), QStringLiteral("*.json"),
        QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.dll"),
    };
    return patterns;
}

// Copies to a temporary name beside the target and renames it over the
// target, so a running program or an interrupted copy never sees half a file.
bool copyInto(const QString &source, const QString &target)
{
    // A target that is missing has an empty canonical path, so it never matches an existing
    // source.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    // The temporary file sits beside the target, so the rename stays on one file system.
    const QString temporary = target + QStringLiteral(".zorvInstall-part");
    // `QFile::copy` does not overwrite, so a part left by an interrupted run must go first.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary))
        return false;
    const bool executable = QFileInfo(source).isExecutable();
    // Mode comes from the target name, or 0755 when the source was executable.
    install::setFileMode(temporary, install::fileMode(target, executable));
    // `QFile::rename` refuses an existing target; `std::rename` replaces it in one step.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The agreement row, check box then the two links, each from the form's place:
// the check box grows to what its text needs in the font in use and each link
// starts where the widget before it ends, so no text runs under its neighbour
// (a link's background would hide it).
void layOutAgreementRow(QCheckBox *check, const QList<QPushButton *> &links)
{
    // The check box only grows, never shrinks below its form width.
    check->resize(std::max(check->width(), check->sizeHint().width()), check->height());
    int x = check->geometry().right() + 1;
    for (QPushButton *link : links) {
        // Adds 8 pixels beyond the text width as margin.
        const int needed = link->fontMetrics().horizontalAdvance(link->text()) + 8;
        link->setGeometry(std::max(link->x(), x), link->y(), std::max(link->width(), needed), link->height());
        x = link->geometry().right() + 1;
    }
}

} // namespace

zorvInstall::zorvInstall(QWidget *parent, const QString &packageDir)
    : QMainWindow(parent)
    , m_ui(new Ui::zorvInstallClass)
    , m_packageDir(packageDir.isEmpty() ? QCoreApplication::applicationDirPath() : packageDir)
    , m_jsonAna(m_packageDir)
{
    m_ui->setupUi(this);
    connect(m_ui->BtnCancel, &QPushButton::clicked, this, &zorvInstall::SltBtnCancel);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &zorvInstall::SltBtnInstall);
    connect(m_ui->BtnAdvanced, &QPushButton::clicked, this, &zorvInstall::SltBtnAdvanced);
    connect(m_ui->BtnBrowse, &QPushButton::clicked, this, &zorvInstall::SltBrowse);
    connect(m_ui->BtnProtocol, &QPushButton::clicked, this, &zorvInstall::SltProtocol);
    connect(m_ui->BtnPrivacy, &QPushButton::clicked, this, &zorvInstall::SltPrivacy);
    // The window has no frame, so the mouse handlers below move it.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    layOutAgreementRow(m_ui->checkBox_Linse, {m_ui->BtnProtocol, m_ui->BtnPrivacy});

    m_ui->progBarInstall->setRange(0, 100);
    m_ui->progBarInstall->hide();
    m_ui->label_MoveSuc->hide();
    m_ui->label_Move->show();

    // The pool has no parent and is deleted in the destructor.
    m_pool = new CDownlaodPool;
    connect(m_pool, &CDownlaodPool::SigDownloadProgress, this, &zorvInstall::SltDownloadProgress);
    connect(m_pool, &CDownlaodPool::SigDownloadFailed, this, &zorvInstall::SltInstallFailed);
    connect(this, &zorvInstall::SigInstallOver, this, &zorvInstall::SltInstallOver);
    connect(this, &zorvInstall::SigAllOver, this, &zorvInstall::SltAllOver);

    m_initRect = geometry();
    // With `m_advanced` false, the call shrinks the window by 50 and sets `m_advanced` to true.
    m_advanced = false;
    SltBtnAdvanced();

    m_ui->label_2->hide();
    m_ui->lineEdit_Path->setText(install::defaultInstallDir());
    m_copyOver = false;
    m_downloadOver = false;
    m_finished = false;

    m_progMovie = new QMoiveEx(m_ui->label_Move);
    m_progMovie->m_scaledSize = kMovieSize;
    m_progMovie->setMovieFile(kProgMovie);
    m_ui->label_Move->setMovie(m_progMovie->m_movie);
    m_sucMovie = new QMoiveEx(m_ui->label_MoveSuc);
    m_sucMovie->m_scaledSize = kMovieSize;
    m_sucMovie->setMovieFile(kSucMovie);
    m_ui->label_MoveSuc->setMovie(m_sucMovie->m_movie);

    setWindowTitle(QStringLiteral("Vantrel在线安装"));
}

zorvInstall::~zorvInstall()
{
    // Both threads capture `this`, so they must end before the window goes.
    for (QThread *thread : {m_copyThread, m_finishThread}) {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
    delete m_pool;
    delete m_ui;
}

CDownlaodPool *zorvInstall::downloadPool() const
{
    return m_pool;
}

QString zorvInstall::installPath() const
{
    return m_installPath;
}

void zorvInstall::SltDownloadProgress(int iPro, QString szOp)
{
    // Progress is capped at 99 until both halves are done. An end marker that arrives before the
    // copy has ended still shows 99.
    int shown = std::min(iPro, 99);
    if (szOp == kOverMarker) {
        qDebug() << "下载完成。。。。即将启动。";
        m_downloadOver = true;
        if (m_copyOver) {
            emit SigInstallOver();
            shown = 100;
        }
    }
    qDebug() << "下载中。。。。。" << shown;
    m_ui->progBarInstall->setFormat(QStringLiteral("正在安装   %1%").arg(shown));
    m_ui->progBarInstall->setValue(shown);
}

void zorvInstall::SltBtnCancel()
{
    // Emits the pool's stop signal on the pool's behalf.
    emit m_pool->SigStopThread();
}

void zorvInstall::showMessage(const QString &text)
{
    // The message box is made once and reused for every message.
    if (!m_msg)
        m_msg = new QMsg(this, QMsg::Look::Installer);
    m_msg->setText(text);
    m_msg->setWindowModality(Qt::ApplicationModal);
    m_msg->centerOnParent();
}

void zorvInstall::SltBtnInstall()
{
    // After success, the same button confirms and quits with code 0.
    if (m_finished) {
        showMessage(QStringLiteral("Vantrel在线安装完成，请在桌面双击快捷图标启动。"));
        m_msg->exec();
        QCoreApplication::exit(0);
        return;
    }
    if (!m_ui->checkBox_Linse->isChecked()) {
        showMessage(QStringLiteral("<html><head/><body><p>请先同意用户协议和隐私政策</p></body></html>"));
        m_msg->show();
        return;
    }
    // A second click while the copy thread exists does nothing.
    if (m_copyThread)
        return;

    // Collapses the advanced panel before installing.
    m_advanced = false;
    SltBtnAdvanced();
    PathPro();
    QDir().mkpath(m_installPath);
    m_pool->SetJsonAnalyze(&m_jsonAna);
    m_pool->SetInstallPath(m_installPath);
    // `SigCopyOver` is emitted on the copy thread. The receiver lives on the GUI thread, so
    // `SltCopyOver` runs queued there.
    connect(this, &zorvInstall::SigCopyOver, this, &zorvInstall::SltCopyOver, Qt::UniqueConnection);

    // The client is stopped on the copy thread: ending it may take seconds.
    m_copyThread = QThread::create([this] {
        QPublicTool().terminateExe(QStringLiteral("kavolo.exe"), m_installPath);
        ZORV_CopyFileEx();
        emit SigCopyOver();
    });
    m_copyThread->start(QThread::InheritPriority);

    m_ui->pushButton->setEnabled(false);
    m_ui->label_2->show();
    m_ui->checkBox_Linse->hide();
    m_ui->BtnProtocol->hide();
    m_ui->BtnPrivacy->hide();
    m_ui->progBarInstall->show();
    m_ui->pushButton->hide();
    QRect rect = geometry();
    // Shrinks the window by 60 once the button row is hidden.
    rect.setBottom(rect.bottom() - 60);
    resize(rect.width(), rect.height());
    m_progMovie->m_movie->start();
}

void zorvInstall::SltBrowse()
{
    const QString defaultDir = install::defaultInstallDir();
    if (!QDir(defaultDir).exists())
        QDir().mkpath(defaultDir);
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择安装目录"), defaultDir,
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog falls back to the default. The normalised folder is then written back, so
    // the field shows the path that ends in "/zorv".
    m_ui->lineEdit_Path->setText(chosen.isEmpty() ? defaultDir : chosen);
    PathPro();
    m_ui->lineEdit_Path->setText(m_installPath);
}

void zorvInstall::SltBtnAdvanced()
{
    QRect rect = m_initRect;
    // The height is always derived from `m_initRect`: 50 less when `m_advanced` is false on entry,
    // 50 more when it is true.
    if (!m_advanced)
        rect.setBottom(rect.bottom() - 50);
    else
        rect.setBottom(rect.bottom() + 50);
    resize(rect.width(), rect.height());
    m_advanced = !m_advanced;
}

void zorvInstall::SltProtocol()
{
    // An empty value opens nothing.
    const QString url = m_jsonAna.GetValue(QStringLiteral("zorvProtocol"));
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void zorvInstall::SltPrivacy()
{
    const QString url = m_jsonAna.GetValue(QStringLiteral("zorvPrivacy"));
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void zorvInstall::ZORV_CopyFileEx()
{
    // Runs on the copy thread.
    const QVector<QString> files = QPublicTool::listProgramFiles(m_packageDir, packagePatterns());
    for (const QString &source : files) {
        qDebug() << source << " ------------------------------- " << m_packageDir;
        const QFileInfo info(source);
        const QString fileName = linuxProgramName(info.fileName());
        const QString folder = info.path();
        // Keeps the package's sub-folders. A source in "/p/zorvInstall/lang" has the relative part
        // "/lang" and goes to "<install>/lang". A source directly in "zorvInstall", or with no
        // such part in its path, goes to the install folder itself.
        const int at = folder.indexOf(QLatin1String("zorvInstall"));
        const QString relative = at >= 0 ? folder.mid(at + int(qstrlen("zorvInstall"))) : QString();
        QString targetDir = m_installPath;
        if (!relative.isEmpty()) {
            targetDir = QDir::cleanPath(m_installPath + QLatin1Char('/') + relative);
            QDir().mkpath(targetDir);
        }
        const QString target = QDir(targetDir).filePath(fileName);
        // A failed copy is only logged and does not stop the install.
        if (!copyInto(source, target))
            qDebug() << "copy failed:" << source << "->" << target;
    }
}

void zorvInstall::SltCopyOver()
{
    qDebug() << "拷贝完成。。。。。。。开始下载-------1";
    // Both this slot and `SltDownloadProgress` run on the GUI thread, so the two flags need no
    // lock.
    m_pool->Start();
    qDebug() << "拷贝完成。。。。。。。开始下载-------2";
    m_copyOver = true;
    qDebug() << "拷贝完成。。。。。。。开始下载-------3";
    if (m_downloadOver) {
        qDebug() << "拷贝完成。。。。。。。开始下载-------4";
        emit SigInstallOver();
    }
}

void zorvInstall::CreateShortcut()
{
    const QString desktop = launcher::desktopEntry();
    // The desktop entry is written only where a desktop folder already exists, while the
    // applications folder is created when missing.
    if (QFileInfo(QFileInfo(desktop).path()).isDir())
        launcher::writeEntry(desktop, m_installPath);
    const QString applications = launcher::applicationsEntry();
    QDir().mkpath(QFileInfo(applications).path());
    if (QFileInfo(QFileInfo(applications).path()).isDir())
        launcher::writeEntry(applications, m_installPath);
}

void zorvInstall::SucPlayMove()
{
    m_sucMovie->m_movie->start();
    m_ui->label_Move->hide();
    m_ui->label_MoveSuc->show();
}

void zorvInstall::finishWork()
{
    qDebug() << "下载完成。。。。。。。-------6";
    CreateShortcut();
    QVector<QString> files;
    // Lists the files found in the install folder, which become one line each of "uninstall.txt".
    QPublicTool().ScanFile(m_installPath, files);
    if (!files.isEmpty()) {
        QByteArray list;
        for (const QString &file : qAsConst(files))
            list += file.toUtf8() + "\r\n";
        QSaveFile out(QDir(m_installPath).filePath(QStringLiteral("uninstall.txt")));
        // On any failure, `QSaveFile` leaves an existing list untouched.
        if (!out.open(QIODevice::WriteOnly) || out.write(list) != list.size() || !out.commit())
            qDebug() << "cannot write the uninstall list" << out.fileName() << out.errorString();
    }
    // Emitted on the finish thread; `SltAllOver` runs queued on the GUI thread.
    emit SigAllOver();
}

void zorvInstall::SltInstallOver()
{
    qDebug() << "下载完成。。。。。。。-------5";
    // `finishWork` runs off the GUI thread while the success animation plays.
    m_finishThread = QThread::create([this] { finishWork(); });
    m_finishThread->start(QThread::InheritPriority);
    m_progMovie->m_movie->stop();
    SucPlayMove();
    // From here, the install button confirms and exits.
    m_finished = true;
}

void zorvInstall::PathPro()
{
    // The field's text, possibly empty, becomes the install folder.
    m_installPath = install::normaliseInstallDir(m_ui->lineEdit_Path->text());
}

void zorvInstall::SltAllOver()
{
    qDebug() << "欢迎新同学。。。。。。。-------1";
    m_ui->pushButton->setText(QStringLiteral("欢迎新同学"));
    m_ui->pushButton->setEnabled(true);
    m_ui->pushButton->show();
    m_ui->progBarInstall->hide();
    m_ui->label_2->setText(QStringLiteral("安装完成"));
}

void zorvInstall::SltInstallFailed(QString reason)
{
    // Only the first failure is shown.
    if (m_failed)
        return;
    m_failed = true;
    qDebug() << "安装失败:" << reason;
    m_progMovie->m_movie->stop();
    m_ui->progBarInstall->hide();
    m_ui->label_2->setText(QStringLiteral("安装失败"));
    m_ui->label_2->show();
    showMessage(QStringLiteral("Vantrel在线安装失败，请检查网络后重新安装。"));
    // The modal message blocks until closed, then the application exits with code 1.
    m_msg->exec();
    QCoreApplication::exit(1);
}

bool zorvInstall::insideWindow(const QPoint &pos) const
{
    // `pos` is in window coordinates.
    return pos.x() >= 0 && pos.y() >= 0 && pos.x() < width() && pos.y() < height();
}

void zorvInstall::mousePressEvent(QMouseEvent *event)
{
    // The drag starts only from a press inside the window.
    if (insideWindow(event->pos()))
        m_dragPos = event->globalPos();
    QMainWindow::mousePressEvent(event);
}

void zorvInstall::mouseMoveEvent(QMouseEvent *event)
{
    if (insideWindow(event->pos())) {
        move(pos() + event->globalPos() - m_dragPos);
        m_dragPos = event->globalPos();
    }
    QMainWindow::mouseMoveEvent(event);
}

void zorvInstall::mouseReleaseEvent(QMouseEvent *event)
{
    // A release moves the window by the last delta even outside it.
    move(pos() + event->globalPos() - m_dragPos);
    m_dragPos = event->globalPos();
    QMainWindow::mouseReleaseEvent(event);
}

} // namespace zorv
