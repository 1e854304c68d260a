#include "tools/logsend/sendrow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cstring>

namespace {

// True when the command line names Qt's platform ("-platform" or "--platform").
bool namesPlatform(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    // The lock's owner is recognised by its program name; a killed copy's lock
    // is taken over.
    QCoreApplication::setApplicationName(self.fileName());
    QLockFile instance(QDir(self.path()).filePath(QStringLiteral("Sendrow.lock")));
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0) && instance.error() == QLockFile::LockFailedError) {
        qDebug() << "只能运行一个程序";
        return 0;
    }

    // It shows no window, so it needs no display: unless a platform is named,
    // it runs offscreen even where a display is set, so that the display
    // ending (the client's session, xvfb-run) cannot end an upload halfway.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !namesPlatform(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    Sendrow window(Sendrow::argumentText(arguments));
    return app.exec();
}
