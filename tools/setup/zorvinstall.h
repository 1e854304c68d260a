#pragma once

#include "tools/shared/cjosnanalyze.h"

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QString>

class QMoiveEx;
class QThread;

namespace Ui {
class zorvInstallClass;
}

namespace zorv {

class CDownlaodPool;
class QMsg;

// The online installer's window: agreement, install folder, then copy of the
// package, download of the manifest's files, launchers and uninstall list.
// GUI thread; the copy and the finishing work run once each on their own thread.
class zorvInstall : public QMainWindow
{
    Q_OBJECT
public:
    // packageDir: the folder the installer was started from (its own folder
    // when empty); conf.json and the package files are taken from there.
    explicit zorvInstall(QWidget *parent = nullptr, const QString &packageDir = QString());
    ~zorvInstall() override;

    CDownlaodPool *downloadPool() const;
    QString installPath() const;

signals:
    void SigCopyOver();
    void SigInstallOver();
    void SigAllOver();

public slots:
    void SltDownloadProgress(int iPro, QString szOp);
    void SltBtnCancel();
    void SltBtnInstall();
    void SltBrowse();
    void SltBtnAdvanced();
    void SltProtocol();
    void SltPrivacy();
    void ZORV_CopyFileEx();
    void SltCopyOver();
    void CreateShortcut();
    void SucPlayMove();
    void SltInstallOver();
    void PathPro();
    void SltAllOver();
    void SltInstallFailed(QString reason);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showMessage(const QString &text);
    void finishWork();
    bool insideWindow(const QPoint &pos) const;

    QPoint m_dragPos;
    Ui::zorvInstallClass *m_ui = nullptr;
    QString m_packageDir;
    CJosnAnalyze m_jsonAna;
    CDownlaodPool *m_pool = nullptr;
    bool m_advanced = false;
    // Set on the GUI thread before the copy thread starts; read-only while it runs.
    QString m_installPath;
    bool m_copyOver = false;
    bool m_downloadOver = false;
    bool m_finished = false;
    bool m_failed = false;
    QMoiveEx *m_progMovie = nullptr;
    QMoiveEx *m_sucMovie = nullptr;
    QRect m_initRect;
    QMsg *m_msg = nullptr;
    QThread *m_copyThread = nullptr;
    QThread *m_finishThread = nullptr;
};

} // namespace zorv
