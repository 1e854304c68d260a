#pragma once

#include "jsmessagelistener.h"

#include <QJsonValue>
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
    // Room actions and page commands the lesson view turns into dialogs.
    bool signalQuestion(QJsonValue value);
    bool signalGetQuestion(QJsonValue value);
    bool signalQuestionEnd(QJsonValue value);
    bool signalGetAnswerSheet(QJsonValue value);
    bool signalClose();
    bool signalPlaySound(QString value);
    void signalMinTest(QString value);
    bool signlaLessonAsset(QJsonValue value);
    bool signalAnswerSheet(QJsonValue value);
    bool signalSign(QJsonValue value);
    void signalAddVote(QJsonValue value);
    bool signalRedPackets(QJsonValue value);
    bool signalSpecialEffect(QJsonValue value);
    void signalPKStart(QJsonValue value);
    void signalPKEnd(QJsonValue value);
    void signalPKintegral(QJsonValue value);
    void signalPKEventclose(QJsonValue value);
    bool signalQuestionAnswered(QJsonValue value);
    void signalH5Courseware(QJsonValue value);
    void signalCloseH5Courseware(QJsonValue value);

private:
    JsMessageListenerImpl();
};

// Registration hook: the context appends listeners to its list. Set by the
// context so this layer does not depend on it.
using ListenerRegistrar = void (*)(JsMessageListener *);
void setListenerRegistrar(ListenerRegistrar registrar);

} // namespace zorv
