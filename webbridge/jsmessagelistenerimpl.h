#pragma once

#include "jsmessagelistener.h"

#include <QObject>
#include <QString>

namespace zorv {

// The page dispatcher: registers itself once with the context's listeners when
// created, and turns page messages into signals.
class JsMessageListenerImpl : public QObject, public JsMessageListener
{
    Q_OBJECT
public:
    static JsMessageListenerImpl *instance();

    void onMessage(const QString &message) override;

signals:
    // Every page message, as it came.
    void SigPageMessage(const QString &message);
    // Page commands and room actions the player frames follow.
    void signalSelectLesson(QString value);
    void signalNoteOver(QString value);
    void signalSnapshot();
    // Sent while a recorded lesson buffers; nobody inside the client listens.
    void signalVideoTensHold();

private:
    JsMessageListenerImpl();
};

// Registration hook: the context appends listeners to its list. Set by the
// context so this layer does not depend on it.
using ListenerRegistrar = void (*)(JsMessageListener *);
void setListenerRegistrar(ListenerRegistrar registrar);

} // namespace zorv
