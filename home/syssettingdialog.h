#pragma once

#include "common/framelesswindow.h"

#include <QString>

namespace Ui {
class SysSettingDialog;
}

namespace zorv {

// The settings window ("系统设置"): the folder for lesson materials, the play
// line (which player engine plays live lessons), what happens at login when a
// newer client exists, and "检查更新" (the new-version prompt). Only OK stores
// the choices. The home window hands in the current download folder
// (downloadPath's text and m_szDownloadPath) and reads m_szDownloadPath back
// after the modal run. GUI thread only.
class SysSettingDialog : public FramelessWindow
{
    Q_OBJECT
public:
    explicit SysSettingDialog(QWidget *parent = nullptr);
    ~SysSettingDialog() override;

    // The form's download-folder label, set by the home window before exec().
    void setDownloadPathText(const QString &path);

    // The last folder picked in this dialog (empty when none or cancelled).
    QString m_szSelectDir;
    // The download folder handed in; at OK the label's text.
    QString m_szDownloadPath;
    // The school's client-download page, opened by the link line.
    QString m_szClientDownUrl;

    // Where the link line leads when conf.json has no ClientDown.
    static const QString kBuiltInClientDownUrl;

public slots:
    void handleCheckUpdateVersion();
    void handleSetDownloadDir();
    void handleOk();
    void handleCancel();
    // Kept for the play-line buttons; the choice is read at OK.
    void handleChangePlayer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::SysSettingDialog *ui = nullptr;
};

} // namespace zorv
