/*
 * Starts the Qt application with the copier's resources and icon and runs the Swaplet window.
 */
#include "tools/copier/swaplet.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(swaplet);
    app.setWindowIcon(QIcon(QStringLiteral(":/Swaplet/Resources/logo.ico")));
    Swaplet window;
    window.show();
    return app.exec();
}
