// The lesson view's H5 courseware, the effect-resource reply that fills the
// effects folder, the points-won sound and the page sounds.
#include "videoform.h"

#include "effectname.h"
#include "logging.h"
#include "qbaseentity.h"
#include "qplaysound.h"
#include "qspecialeffects.h"
#include "servercontext.h"
#include "soundout.h"

#include <QFile>
#include <QJsonDocument>

namespace zorv {

namespace {

// Page sounds play at 80 of 100.
constexpr qreal kPageSoundVolume = 0.8;

// A page message's text as a JSON object; anything else reads as empty.
QJsonObject pageMessage(const QString &text)
{
    return jsonObjectFromBytes(text.toUtf8());
}

QString textValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

void VideoForm::SltRemoteSource(QByteArray byNetRes, int isErr, int)
{
    const QJsonObject reply = jsonObjectFromBytes(byNetRes);
    ZLOG << "远程资源信息:" << byNetRes << " --- " << isErr;
    QSpecialEffects effects;
    effects.AnalyzeJosnToEntity(reply);
    if (effects.status_code != 200) {
        ZLOG << " 远程资源获取---------" << effects.status_code;
        return;
    }
    if (effects.parse_failed)
        return;
    m_remoteSources = effects.data;
    for (const QEffectResource &resource : qAsConst(effects.data)) {
        m_context->downloadEffectFile(resource.gif_url, resource.uuid);
        m_context->downloadEffectFile(resource.audio_url, resource.uuid);
    }
}

bool VideoForm::handlelLessonAsset(QJsonValue value)
{
    const QString text = value.toString();
    ZLOG << value << " -- " << text;
    const QJsonObject message = pageMessage(text);
    const QString integral = textValue(message, QStringLiteral("integral_num"));
    const QString oper = textValue(message, QStringLiteral("oper"));
    if (integral.toInt() > 0 && oper == QLatin1String("lesson-asset"))
        handlePlaySound(QStringLiteral("{\"oper\":\"play-sound\",\"sound_name\":\"get_award\"}"));
    return true;
}

bool VideoForm::handlePlaySound(QString value)
{
    ZLOG << value;
    const QString name = textValue(pageMessage(value), QStringLiteral("sound_name"));
    if (name.isEmpty()) {
        m_playSound->Stop();
        return true;
    }
    // A name that could leave the effects folder counts as a missing file.
    const QString path = isSafeEffectName(name)
                             ? m_context->m_effectsDir + QLatin1Char('/') + name + QStringLiteral(".wav")
                             : QString();
    ZLOG << "声音文件:" << path;
    if (!path.isEmpty() && QFile::exists(path)) {
        if (!m_playSound->m_player)
            m_playSound->m_player = SoundOut::create(SoundOut::Kind::Media);
        m_playSound->m_player->setSource(path);
    }
    // A missing file plays what the player held before.
    if (m_playSound->m_player)
        m_playSound->m_player->setVolume(kPageSoundVolume);
    m_playSound->Play();
    return true;
}

} // namespace zorv
