// Stands in for the log uploader in process tests: records how it was started
// (its arguments, KAVOLO_TOKEN and its working folder) in
// "sendrow-record.json" beside itself, then ends.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QJsonArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const char *token = std::getenv("KAVOLO_TOKEN");
    const QJsonObject record{
        {QStringLiteral("argv"), arguments},
        {QStringLiteral("token"), token ? QJsonValue(QString::fromUtf8(token)) : QJsonValue()},
        {QStringLiteral("cwd"), QDir::currentPath()},
    };
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Written whole and renamed, so a test never reads half a record.
    QSaveFile file(QFileInfo(self).dir().filePath(QStringLiteral("sendrow-record.json")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    return file.commit() ? 0 : 1;
}
