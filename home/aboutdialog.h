#pragma once

#include <QPointer>
#include <QString>

#include "common/framelesswindow.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace zorv {

class MsgForm;
class UpdateLiveForm;

// The new-version prompt. From construction on it runs an update check of its
// own on a separate thread; a new version shows its number and update log and
// offers "跳过该版本", "下次提醒" and "立即更新"; no new version hides the
// prompt and shows the latest-version notice. The radio button sets whether
// later updates download without asking (config/autoLive).
//
// Threads: GUI thread; the check's result comes back by a queued call that
// is dropped when the prompt is gone.
class AboutDialog : public FramelessWindow
{
    Q_OBJECT
public:
    AboutDialog();
    ~AboutDialog() override;

    QString serverVersion() const { return m_strSerVersion; }

signals:
    void SigCopyRight(QString log);
    void SigEqual();

public slots:
    void handleUpdateLiveCoypRight(QString log);
    void handleNoNewVer();
    void handleNoUpdate();
    void hanldeNextNotify();
    void hanldeUpdateLive();
    void AutoUpdateSlt();

private:
    void buildForm();

    QFrame *m_frame = nullptr;
    QLabel *m_versionLabel = nullptr;
    QTextEdit *m_log = nullptr;
    QRadioButton *m_auto = nullptr;
    QPushButton *m_noUpdate = nullptr;
    QPushButton *m_nextNotify = nullptr;
    QPushButton *m_updateLive = nullptr;

    QPointer<UpdateLiveForm> m_updateWindow;
    MsgForm *m_notice = nullptr;
    QString m_strSerVersion;
};

} // namespace zorv
