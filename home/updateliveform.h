#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include "common/framelesswindow.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zorv {

class CDownloadThread;

// The update progress window: starts a run of the update worker, shows the
// bytes received against the run's total, unpacks a newly staged classroom
// program, and once every file is staged starts the update copier Swaplet in
// the program folder. One window per process.
//
// Threads: GUI thread; the worker's reports arrive queued.
class UpdateLiveForm : public FramelessWindow
{
    Q_OBJECT
public:
    // The process-wide window, made hidden on first use. GUI thread only.
    static UpdateLiveForm *instance();
    static UpdateLiveForm *existingInstance();
    // Deletes the window and clears the instance.
    static void destroyInstance();

    ~UpdateLiveForm() override;

    static QString FormatSize(qint64 n);
    // The text logged for a start result of the copier ("文件名错误" for 2, ...).
    static QString startResultText(int result);

    QString title() const;
    int progressValue() const;

public slots:
    void StartDownload();
    void handleDownloadFinish(int iAll, int iIdx, QString dlFileName);
    void handleDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void handleTotalSize(qlonglong byteTotal);
    void handleCancel();
    bool IsNewVersion();
    QString GetSerVersion();
    QString GetLocVersion();

private:
    UpdateLiveForm();
    void refreshProgress();
    void unpackPrimaryClass();
    void startCopier();
    void showFailure();

    QFrame *m_frame = nullptr;
    QLabel *m_logo = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_download = nullptr;

    QPointer<CDownloadThread> m_worker;
    bool m_bError = false;
    // Set at the end of a run: the bar then keeps what the end showed.
    bool m_runOver = false;
    QString m_strCurFile;
    QString m_strTotalSize;
    qint64 m_llTotalSize = 0;
    qint64 m_llDoneSize = 0;
    qint64 m_llCurSize = 0;
    QTimer m_refreshTimer;
};

} // namespace zorv
