/*
 * Builds the hidden uploader window, which creates a LogUploadTask from the argument text, moves
 * it onto its own worker thread and starts it there. The task's SigClose comes back queued on the
 * window's thread and closes the window.
 */
#include "tools/logsend/sendrow.h"

#include "ui_sendrow.h"

#include "tools/logsend/loguploadtask.h"

Sendrow::Sendrow(const QString &argumentText, QWidget *parent, const QString &programDir, int replyLimitMs)
    : QMainWindow(parent)
    , m_ui(new Ui::SendrowClass)
    , m_argumentText(argumentText)
{
    m_ui->setupUi(this);
    connect(this, &Sendrow::SigClose, this, &Sendrow::SltColse);

    // A limit of zero or less means the task's default reply limit.
    auto task = new LogUploadTask(m_argumentText, programDir,
                                  replyLimitMs > 0 ? replyLimitMs : LogUploadTask::kDefaultReplyLimitMs);
    task->moveToThread(&m_worker);
    m_worker.setObjectName(QStringLiteral("LogUpload"));
    connect(&m_worker, &QThread::started, task, &LogUploadTask::run);
    connect(&m_worker, &QThread::finished, task, &QObject::deleteLater);
    // Queued: the task reports from the worker thread.
    connect(task, &LogUploadTask::SigClose, this, &Sendrow::SigClose, Qt::QueuedConnection);
    m_worker.start(QThread::InheritPriority);
}

Sendrow::~Sendrow()
{
    m_worker.quit();
    m_worker.wait();
    delete m_ui;
}

QString Sendrow::argumentText(const QStringList &arguments)
{
    QString text;
    // Each pass overwrites text, so only the argument where the loop stops counts, numbered from
    // 1: {"a", "Token:x", "b"} gives "2:Token:x,", and {"a", "b"} gives "2:b,".
    for (int i = 0; i < arguments.size(); ++i) {
        text = QStringLiteral("%1:%2,").arg(i + 1).arg(arguments.at(i));
        if (arguments.at(i).contains(QLatin1String("Token:")))
            break;
    }
    return text;
}

void Sendrow::SltColse()
{
    close();
}

void Sendrow::SetToken(QString szToken)
{
    m_argumentText = szToken;
}
