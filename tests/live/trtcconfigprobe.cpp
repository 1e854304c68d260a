// Calls TRTCStorageConfigMgr::instance() when started with "store", then
// returns normally, so the store ends as it does at the end of the client.
#include <QCoreApplication>
#include <QStringList>

#include "live/trtcstorageconfigmgr.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("store"))) {
        const auto store = TRTCStorageConfigMgr::instance();
        // A second call gives the same store.
        if (TRTCStorageConfigMgr::instance() != store)
            return 2;
    }
    return 0;
}
