#pragma once

#include <QWidget>

class QNetworkReply;

namespace zorv {

class QLoginResult;

// The login window.
class QtLoginForm : public QWidget
{
    Q_OBJECT
public:
    explicit QtLoginForm(QWidget *parent = nullptr);
    ~QtLoginForm() override;

public slots:
    // Replies of the password and the SMS-code login.
    void loginFinished(QNetworkReply *reply);
    void loginSMFinished(QNetworkReply *reply);

signals:
    void loginSucceeded();

private:
    void handleLoginReply(QNetworkReply *reply);
    void completeLogin(const QLoginResult &result);
};

// Writes the token file read by the crash handler, readable by its owner only.
bool writeTokenFile(const QString &token);

} // namespace zorv
