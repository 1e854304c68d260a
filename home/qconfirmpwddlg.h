#pragma once

#include <QByteArray>
#include <QDialog>

namespace Ui {
class QConfirmPwdDlg;
}

namespace zorv {

class QHttpClient;
class ServerContext;

// The default-password notice: the pupil's masked phone number and the
// school's other applications that the same account logs in to, with one
// button, "知道了", which reports the notice as seen (setDefaultPwd) and closes
// it for good. Window-manager close requests are ignored. Everything it needs
// (number, token, address) comes from the context. GUI thread; the report
// runs on the notice's own request client.
class QConfirmPwdDlg : public QDialog
{
    Q_OBJECT
public:
    explicit QConfirmPwdDlg(QWidget *parent = nullptr);
    ~QConfirmPwdDlg() override;

public slots:
    void handleKnow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void handleSetDefaultPwd(QByteArray byNetRes, int isErr, int index);

    Ui::QConfirmPwdDlg *ui = nullptr;
    ServerContext *m_context = nullptr;
    QHttpClient *m_httpClient = nullptr;
};

} // namespace zorv
