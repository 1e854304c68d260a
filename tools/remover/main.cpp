/*
 * Shows the uninstaller window, with its resources registered, until it closes.
 */
#include "tools/remover/zorvuninstall.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(zorvuninstall);
    zorv::zorvUninstall window;
    window.show();
    return app.exec();
}
