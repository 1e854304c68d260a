// Feeds any text to the page dispatcher as a page message. Nothing may crash
// or hang, whatever the page sends.
#include "webbridge/jsmessagelistenerimpl.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    zorv::JsMessageListenerImpl::instance()->onMessage(text);
    // Queued work of the dispatcher runs before the next input.
    QCoreApplication::processEvents();
    return 0;
}
