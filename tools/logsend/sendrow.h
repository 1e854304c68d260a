#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QThread>

class LogUploadTask;

namespace Ui {
class SendrowClass;
}

// The log uploader's main window: built but never shown. It starts the upload
// task on its worker thread and closes, ending the program, when the task is done.
class Sendrow : public QMainWindow
{
    Q_OBJECT
public:
    // programDir and replyLimitMs as for LogUploadTask; the program passes neither.
    explicit Sendrow(const QString &argumentText, QWidget *parent = nullptr, const QString &programDir = QString(),
                     int replyLimitMs = 0);
    ~Sendrow() override;

    // The text the task takes the token from: "<i>:<argument>," for the first
    // argument (after the program name) that contains "Token:", else for the
    // last one; empty without arguments.
    static QString argumentText(const QStringList &arguments);

signals:
    void SigClose();

public slots:
    void SltColse();
    void SetToken(QString szToken);

private:
    Ui::SendrowClass *m_ui = nullptr;
    QString m_argumentText;
    // The task lives on this thread; it ends before the window goes.
    QThread m_worker;
};
