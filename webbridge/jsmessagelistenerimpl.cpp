#include "jsmessagelistenerimpl.h"

namespace zorv {

namespace {
ListenerRegistrar g_registrar = nullptr;
}

void setListenerRegistrar(ListenerRegistrar registrar)
{
    g_registrar = registrar;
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
}

void JsMessageListenerImpl::onMessage(const QString &message)
{
    emit SigPageMessage(message);
}

} // namespace zorv
