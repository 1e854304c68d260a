/*
 * Starts the uploader program found beside the executable, in that folder, with one fixed argument
 * and the token added to a copy of the system environment.
 */
#include "home/loguploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/logging.h"

namespace zorv {

bool startLogUploader(const QString &token)
{
    const QString folder = QCoreApplication::applicationDirPath();
    QProcess uploader;
    uploader.setProgram(QDir(folder).filePath(QStringLiteral("Sendrow")));
    uploader.setArguments({QStringLiteral("Token:")});
    uploader.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVOLO_TOKEN"), token);
    uploader.setProcessEnvironment(environment);
    // startDetached lets the uploader outlive this application, so quitting does not wait for it;
    // on failure the program path and the error are logged and false is returned.
    if (uploader.startDetached())
        return true;
    ZLOG << "log uploader not started:" << uploader.program() << uploader.errorString();
    return false;
}

} // namespace zorv
