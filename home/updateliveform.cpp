/*
 * Draws the update window by hand and ties it to the shared download worker. The worker's
 * total-size, progress and finish reports only update counters here; a 200 ms timer turns those
 * counters into the bar value and the byte text. A run starts when StartDownload emits the
 * worker's start signal, which happens only if the worker reports a newer version. At the end
 * marker the window starts the copier program. A failed run or a failed start shows the failure
 * title, and only then does Cancel close the window.
 */
#include "home/updateliveform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

#include "common/dialoglook.h"
#include "core/logging.h"
#include "home/cdownloadthread.h"
#include "services/qzipex.h"

namespace zorv {

namespace {

// The bar and the byte text are redrawn at most five times a second, however often progress
// arrives.
constexpr int kRefreshMs = 200;
const QString kPrimaryClassZip = QStringLiteral("primaryclass.zip");
const QString kLabelStyle = QStringLiteral("font: 14px \"微软雅黑\"; color: rgba(48,49,51,1); border: none;");
// Start results of the copier, as logged.
constexpr int kStartedResult = 42;
// 2 is reused so that startResultText logs a missing copier with the file-name text. -1, like 42,
// matches no case and logs as unknown.
constexpr int kMissingResult = 2;
constexpr int kFailedResult = -1;

// Cleared by destroyInstance and by the destructor, so a window deleted either way leaves no stale
// pointer here.
UpdateLiveForm *s_window = nullptr;

} // namespace

UpdateLiveForm *UpdateLiveForm::instance()
{
    // Created without a parent and not shown; the caller decides when to show it.
    if (!s_window)
        s_window = new UpdateLiveForm;
    return s_window;
}

UpdateLiveForm *UpdateLiveForm::existingInstance()
{
    return s_window;
}

void UpdateLiveForm::destroyInstance()
{
    // The static is cleared before the delete, so the destructor's check finds it already null.
    UpdateLiveForm *window = s_window;
    s_window = nullptr;
    delete window;
}

UpdateLiveForm::UpdateLiveForm()
    : FramelessWindow(nullptr)
{
    setObjectName(QStringLiteral("UpdateLiveForm"));
    // Width is fixed at 696, while the height may range from 198 to 216.
    resize(696, 216);
    setMinimumSize(696, 198);
    setMaximumSize(696, 216);
    setStyleSheet(QStringLiteral("#UpdateLiveForm{border:1px solid rgba(230,230,230,1);\nopacity:1;}"));

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setGeometry(10, 9, 676, 198);
    m_frame->setStyleSheet(QStringLiteral("#frame{background:white; border-radius:15px;}"));

    m_logo = new QLabel(m_frame);
    m_logo->setObjectName(QStringLiteral("label"));
    m_logo->setGeometry(31, 43, 112, 112);
    m_logo->setPixmap(QPixmap(QStringLiteral(":/icon/playres/logo112.png")));
    m_logo->setScaledContents(true);

    auto content = new QWidget(m_frame);
    content->setGeometry(160, 0, 516, 198);
    m_title = new QLabel(QStringLiteral("正在下载更新..."), content);
    m_title->setObjectName(QStringLiteral("label_Title"));
    m_title->setGeometry(23, 31, 470, 24);
    m_title->setStyleSheet(kLabelStyle);

    m_bar = new QProgressBar(content);
    m_bar->setObjectName(QStringLiteral("proBar_Download"));
    m_bar->setGeometry(23, 82, 470, 10);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFormat(QString());
    m_bar->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(205,242,234,1); border:none; border-radius:5px;}"
                                        "QProgressBar::chunk{background:rgba(8,188,149,1); border-radius:5px;}"));

    // Placeholder text; the first refresh after a total arrives replaces it.
    m_download = new QLabel(QStringLiteral("899KB/120.4MB"), content);
    m_download->setObjectName(QStringLiteral("label_download"));
    m_download->setGeometry(23, 120, 300, 38);
    m_download->setStyleSheet(kLabelStyle);

    m_cancel = new QPushButton(QStringLiteral("取消"), content);
    m_cancel->setObjectName(QStringLiteral("Btn_cancel"));
    m_cancel->setGeometry(398, 120, 96, 38);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton{border:1px solid rgba(153,153,153,1); border-radius:19px;"
                                           "color:rgba(153,153,153,1); background:white; font:14px \"微软雅黑\";}"));

    // m_worker is a QPointer, so it turns null if the worker is destroyed. StartDownload and the
    // version getters check for that.
    m_worker = CDownloadThread::instance();
    connect(m_worker, &CDownloadThread::SigDownloadProgress, this, &UpdateLiveForm::handleDownloadProgress);
    connect(m_worker, &CDownloadThread::SigAllSize, this, &UpdateLiveForm::handleTotalSize);
    connect(m_cancel, &QPushButton::clicked, this, &UpdateLiveForm::handleCancel);
    // Qt::UniqueConnection keeps a repeated connect of the same pair from handling each finish
    // report twice.
    connect(m_worker, &CDownloadThread::SigUpdateLiveFinish, this, &UpdateLiveForm::handleDownloadFinish,
            Qt::UniqueConnection);
    ZLOG << "------------------------是否有新版本：" << m_worker->isNewVersion();

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(m_frame);
    connect(&m_refreshTimer, &QTimer::timeout, this, &UpdateLiveForm::refreshProgress);
    // The timer runs from construction, even while the window is hidden. refreshProgress returns
    // at once until a total has arrived.
    m_refreshTimer.start(kRefreshMs);
    setWindowTitle(kDialogTitle);
}

UpdateLiveForm::~UpdateLiveForm()
{
    m_refreshTimer.stop();
    if (s_window == this)
        s_window = nullptr;
}

// Uses 1024-based units, and kilobytes are truncated rather than rounded. For example, 1000 gives
// "1000Byte", 1536 gives "1K" and 5242880 gives "5.00M".
QString UpdateLiveForm::FormatSize(qint64 n)
{
    if (n < 1024)
        return QString::number(n) + QStringLiteral("Byte");
    if (n < 1048576)
        return QString::number(qint64(float(n) / 1024.0f)) + QStringLiteral("K");
    return QString::number(double(float(n) / 1048576.0f), 'f', 2) + QStringLiteral("M");
}

// Of the codes startCopier produces, only 2 has its own text here; 42 and -1 fall to the default.
QString UpdateLiveForm::startResultText(int result)
{
    switch (result) {
    case 0: return QStringLiteral("内存不足");
    case 2: return QStringLiteral("文件名错误");
    case 3: return QStringLiteral("路径名错误");
    case 11: return QStringLiteral("exe文件无效");
    case 26: return QStringLiteral("发生共享错误");
    case 27: return QStringLiteral("文件名不完全或无效");
    case 28: return QStringLiteral("超时");
    case 29: return QStringLiteral("DDE事务失败");
    case 30: return QStringLiteral("正在处理其它DDE而不能完成该DDE");
    case 31: return QStringLiteral("没有相关联的应用程序");
    default: return QStringLiteral("未知");
    }
}

QString UpdateLiveForm::title() const
{
    return m_title->text();
}

int UpdateLiveForm::progressValue() const
{
    return m_bar->value();
}

void UpdateLiveForm::StartDownload()
{
    const bool newVersion = m_worker && m_worker->isNewVersion();
    ZLOG << "-----------StartDownload-------------是否有新版本：" << newVersion;
    if (newVersion)
        emit m_worker->SigStartDownload();
}

// The third argument is either a marker or a file name. Every report first clears m_bError, so
// Cancel closes the window only after a failure that no later report has followed.
void UpdateLiveForm::handleDownloadFinish(int iAll, int iIdx, QString dlFileName)
{
    m_bError = false;
    if (dlFileName == QLatin1String("OP_DOWNLOAD_OVER")) {
        // The final refresh runs before m_runOver is set, so it can still move the bar; the bar is
        // then pinned at 100.
        refreshProgress();
        m_runOver = true;
        m_bar->setValue(100);
        m_title->setText(QStringLiteral("下载完成"));
        startCopier();
    } else if (dlFileName == QLatin1String("OP_NOFILE_DOWNLOAD")) {
        // Only a report with both counts at zero means there was nothing to fetch.
        if (iAll == 0 && iIdx == 0) {
            ZLOG << "--------------------------------------已经是最新版本--------------------------------------";
            close();
        }
    } else if (dlFileName == QLatin1String("OP_ERROR_DOWNLOAD")) {
        showFailure();
    } else if (dlFileName == QLatin1String("OP_HAVE_FILE_OVER")) {
        // The finished file's bytes move into the done total. For example, done 3 MB plus current
        // 2 MB gives done 5 MB and current 0, so the next file counts from zero without counting
        // anything twice.
        m_llDoneSize += m_llCurSize;
        m_llCurSize = 0;
    } else {
        // The worker names a file before fetching it and again once it is
        // written; only the second report finds a new package to unpack.
        if (dlFileName == kPrimaryClassZip && m_strCurFile == kPrimaryClassZip)
            unpackPrimaryClass();
        // Remembering the name is what lets the second report of the class package trigger
        // unpacking.
        m_strCurFile = dlFileName;
    }
}

void UpdateLiveForm::handleDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // bytesReceived counts within the current file, so it replaces m_llCurSize rather than adding
    // to it. Reports that arrive before any file name are ignored.
    Q_UNUSED(bytesTotal)
    if (!m_strCurFile.isEmpty())
        m_llCurSize = bytesReceived;
}

void UpdateLiveForm::handleTotalSize(qlonglong byteTotal)
{
    // A new total starts a fresh run: the counters are zeroed, and clearing m_runOver lets the bar
    // move again.
    m_llTotalSize = byteTotal;
    m_strTotalSize = FormatSize(byteTotal);
    m_llDoneSize = 0;
    m_llCurSize = 0;
    m_runOver = false;
}

void UpdateLiveForm::handleCancel()
{
    // During a healthy download the button does nothing.
    if (m_bError)
        close();
}

bool UpdateLiveForm::IsNewVersion()
{
    return m_worker && m_worker->isNewVersion();
}

QString UpdateLiveForm::GetSerVersion()
{
    return m_worker ? m_worker->serverVersion() : QString();
}

QString UpdateLiveForm::GetLocVersion()
{
    return m_worker ? m_worker->localVersion() : QString();
}

void UpdateLiveForm::refreshProgress()
{
    // Also avoids dividing by zero before handleTotalSize has run.
    if (m_llTotalSize <= 0)
        return;
    const qint64 received = m_llDoneSize + m_llCurSize;
    // Rounds half up. For example, 33554432 of 134217728 bytes gives 25.0, so 25; 1 of 200 gives
    // 0.5 + 0.5, so 1.
    const int percent = int(double(received) / double(m_llTotalSize) * 100 + 0.5);
    // After a run ends, the bar keeps 100 or 0, while the byte text still updates below.
    if (percent != m_bar->value() && !m_runOver)
        m_bar->setValue(percent);
    // repaint draws at once instead of waiting for the event loop to merge updates.
    m_bar->repaint();
    m_download->setText(FormatSize(received) + QLatin1Char('/') + m_strTotalSize);
}

void UpdateLiveForm::unpackPrimaryClass()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString zip = programDir + QStringLiteral("/UpdateLive/") + kPrimaryClassZip;
    // A missing package is skipped without any log or failure message.
    if (!QFile::exists(zip))
        return;
    const QString target = programDir + QStringLiteral("/quenbrix/");
    ZLOG << "解压路径   压缩包路径：{" << zip << "} -- 解压路径：{" << target << "}";
    // mkpath creates the target and any missing parents, and it succeeds if they already exist.
    QDir().mkpath(target);
    QZipEx unzip;
    unzip.unZip(zip, target);
}

void UpdateLiveForm::startCopier()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // The copier is started detached, with the program folder as its working directory, so it can
    // outlive this process.
    const QString copier = QDir(programDir).filePath(QStringLiteral("Swaplet"));
    int result = kStartedResult;
    if (!QFile::exists(copier))
        result = kMissingResult;
    else if (!QProcess::startDetached(copier, {}, programDir))
        result = kFailedResult;
    ZLOG << startResultText(result) << " ---- Res:" << result;
    if (result != kStartedResult)
        showFailure();
}

void UpdateLiveForm::showFailure()
{
    // m_runOver is set first, so the refresh timer cannot overwrite the zeroed bar.
    m_runOver = true;
    m_title->setText(QStringLiteral("更新失败，请重新安装"));
    m_bar->setValue(0);
    m_bError = true;
}

} // namespace zorv
