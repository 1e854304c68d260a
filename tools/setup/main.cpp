/*
 * Starts the Qt application, loads the installer's resources before the icon is read from them,
 * then shows the installer window and runs the event loop.
 */
#include "tools/setup/zorvinstall.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(zorvinstall);
    app.setWindowIcon(QIcon(QStringLiteral(":/zorvInstall/Resources/logo.ico")));
    zorv::zorvInstall window;
    window.show();
    return app.exec();
}
