#pragma once

#include "tools/logsend/qzip.h"

#include <QObject>
#include <QString>

// The log uploader's one job, run on its worker thread: stop the client, pack
// its logs, post the archive to the conf.json address LogUpload with the
// pupil's token, and record a refusal in log/Sendrow.log. SigClose comes once,
// on every path.
class LogUploadTask : public QObject
{
    Q_OBJECT
public:
    // A reply that does not come within this time counts as a network failure.
    static constexpr int kDefaultReplyLimitMs = 120000;

    // programDir: the client's program folder; empty means the folder of this program.
    explicit LogUploadTask(const QString &argumentText, const QString &programDir = QString(),
                           int replyLimitMs = kDefaultReplyLimitMs, QObject *parent = nullptr);

    // The token inside the argument text: what follows its last colon, cut
    // before the last comma of that rest.
    static QString cutToken(const QString &argumentText);
    // KAVOLO_TOKEN when it is set and not empty, else the token of the argument text.
    QString token() const;

    void setSystemSources(const QZip::SystemSources &sources);

public slots:
    void run();

signals:
    void SigClose();

private:
    void upload();
    void appendRefusal(const QString &logDir, const QJsonObject &reply) const;

    QString m_argumentText;
    QString m_programDir;
    int m_replyLimitMs;
    QZip::SystemSources m_sources;
};
