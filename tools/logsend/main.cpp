#include "tools/logsend/sendrow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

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

    // It shows no window, so it runs without a display as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    Sendrow window(Sendrow::argumentText(arguments));
    return app.exec();
}
