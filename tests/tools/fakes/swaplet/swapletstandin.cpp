// Stands in for the update copier Swaplet in tests: writes its arguments, its
// working folder and its environment as JSON to swaplet-started.txt beside
// itself, then ends. It copies nothing.
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSaveFile>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QJsonArray arguments;
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        arguments.append(argument);
    QJsonArray environment;
    for (const QString &item : QProcessEnvironment::systemEnvironment().toStringList())
        environment.append(item);
    const QJsonObject record{{QStringLiteral("arguments"), arguments},
                             {QStringLiteral("folder"), QDir::currentPath()},
                             {QStringLiteral("program"), QCoreApplication::applicationFilePath()},
                             {QStringLiteral("environment"), environment}};
    QSaveFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("swaplet-started.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(record).toJson());
    return file.commit() ? 0 : 1;
}
