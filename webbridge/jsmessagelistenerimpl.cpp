#include "jsmessagelistenerimpl.h"

namespace zorv {

namespace {
ListenerRegistrar g_registrar = nullptr;
// The dispatcher when it was made before anyone could register it.
JsMessageListenerImpl *g_unregistered = nullptr;
}

void setListenerRegistrar(ListenerRegistrar registrar)
{
    g_registrar = registrar;
    if (g_registrar && g_unregistered) {
        g_registrar(g_unregistered);
        g_unregistered = nullptr;
    }
}

JsMessageListenerImpl *JsMessageListenerImpl::instance()
{
    static JsMessageListenerImpl *dispatcher = new JsMessageListenerImpl;
    return dispatcher;
}

JsMessageListenerImpl::JsMessageListenerImpl()
{
    if (g_registrar)
        g_registrar(this);
    else
        g_unregistered = this;
}

void JsMessageListenerImpl::onMessage(const QString &message)
{
    emit SigPageMessage(message);
}

} // namespace zorv
