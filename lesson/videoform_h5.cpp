// The lesson view's H5 courseware, the effect-resource reply that fills the
// effects folder, the points-won sound and the page sounds.
#include "lesson/videoform.h"

#include "classroom/qplaysound.h"
#include "classroom/questionframe.h"
#include "common/layoutwidget.h"
#include "common/soundout.h"
#include "context/servercontext.h"
#include "core/effectname.h"
#include "core/logging.h"
#include "entity/qbaseentity.h"
#include "entity/qh5data.h"
#include "entity/qh5eventdata.h"
#include "entity/qspecialeffects.h"
#include "live/liveplayerframe.h"
#include "live/livequiz.h"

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

// Only a string value is returned; a missing key, a number or an object gives an empty string, so
// an "integral_num" sent as the number 5 reads as empty and then as 0.
QString textValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Renders a value for the log: objects and arrays as compact JSON, anything else through QVariant,
// so the number 5 logs as "5".
QString eventText(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

} // namespace

// Creates the courseware window on first use from the prepared one and adds it to the grid; a
// later call adds it again only when everyTime is true.
void VideoForm::placeCoursewareWindow(bool everyTime)
{
    const bool created = !m_liveQuiz;
    if (created)
        m_liveQuiz = takeQuizWindow();
    // Laid over the whole grid; adding it again replaces its earlier item.
    if (created || everyTime)
        m_layoutWidget->addWidget(m_liveQuiz, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
    // UniqueConnection keeps repeated calls from stacking connections, so one page close runs
    // handleWebClose once.
    connect(m_liveQuiz, &LiveQuiz::signalWebClose, this, &VideoForm::handleWebClose, Qt::UniqueConnection);
}

// Opens courseware from a server event: drops any answer sheet, places the window, hides a
// live-frame row, loads the page and marks the view as in a quiz.
void VideoForm::handleH5Courseware(QJsonValue value)
{
    // A frame that is leaving the lesson (a 401 heartbeat) opens nothing.
    if (m_liveFrame && m_liveFrame->m_bLeaving)
        return;
    if (m_questionFrame) {
        // deleteLater defers deletion to the event loop; clearing the pointer keeps the code below
        // from touching the old sheet.
        m_questionFrame->deleteLater();
        m_questionFrame = nullptr;
    }
    ZLOG << "H5互动 " << value << " -- " << eventText(value);
    // A null value is logged and ignored, but an open answer sheet is already gone by this point.
    if (value.isNull())
        return;

    placeCoursewareWindow(true);
    if (m_liveFrame) {
        // Only one of the two is hidden: the class-test dialog when the frame has one, otherwise
        // the audio stream row.
        if (m_liveFrame->m_pMinTestDlg) {
            m_liveFrame->m_pMinTestDlg->hide();
        } else if (auto *audio = m_liveFrame->findChild<QWidget *>(QStringLiteral("audioStreamWidget"))) {
            audio->hide();
        }
    }
    // Sized to the whole view before the layout pass, so the centred item covers the grid.
    m_liveQuiz->setFixedSize(size());
    m_layoutWidget->updateLayout();

    QH5Data data;
    data.AnalyzeJosnToEntity(value.toObject());
    m_liveQuiz->handleLoad(m_context->confValue(QStringLiteral("RemoteHost")));
    m_liveQuiz->handleSetH5Data(data);
    // The courseware covers the screen; the lesson window follows.
    m_liveQuiz->handleResize(0);
    m_liveQuiz->show();
    emit SigAllFullScreen();
    // Re-scales and re-offsets any contest dialog and score strip for the current size.
    handlePKdlg();
    m_inLiveQuiz = true;
}

void VideoForm::handleH5CourseClose(QJsonValue value)
{
    ZLOG << "H5互动 " << value << " -- " << eventText(value);
    if (value.isNull())
        return;
    // No window means no courseware was opened here; the close is logged and dropped.
    if (!m_liveQuiz) {
        ZLOG << "H5课件为空考虑是否存在野指针情况";
        return;
    }
    QH5Data data;
    data.AnalyzeJosnToEntity(value.toObject());
    m_liveQuiz->sendCloseData(data);
    // The page closes the window itself ("H5-Close").
    m_inLiveQuiz = false;
}

// Opens courseware from a recorded event; unlike handleH5Courseware it keeps any answer sheet,
// leaves live-frame rows and contest dialogs alone, and copies only four event fields into the H5
// data.
void VideoForm::handleH5CourseRecEvent(QJsonObject jsObj)
{
    ZLOG << "H5互动 :" << jsObj;
    if (jsObj.isEmpty())
        return;
    // false: an existing window keeps its grid item; only a newly made one is added.
    placeCoursewareWindow(false);
    m_liveQuiz->setFixedSize(size());
    // The grid places its items again at the new size.
    m_layoutWidget->resize(width() - 1, height() - 1);

    QH5EventData event;
    event.AnalyzeData(jsObj);
    QH5Data data;
    data.h5_publish_id = event.h5_publish_id;
    // Both ids arrive as text; toInt gives 0 for text that is not a number.
    data.id = event.id.toInt();
    data.lesson_id = event.lesson_id.toInt();
    data.mode_url = event.mode_url;

    m_liveQuiz->handleLoad(m_context->confValue(QStringLiteral("RemoteHost")));
    m_liveQuiz->handleSetH5Data(data);
    m_liveQuiz->handleResize(0);
    m_liveQuiz->show();
    emit SigAllFullScreen();
    m_inLiveQuiz = true;
}

// Keeps the effect list and starts two downloads per resource, its animation and its audio, both
// under the resource's uuid. isErr is only logged; the status and parse checks decide.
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
    // Replaced only after both checks pass, so a failed reply leaves the earlier list in place.
    m_remoteSources = effects.data;
    for (const QEffectResource &resource : qAsConst(effects.data)) {
        m_context->downloadEffectFile(resource.gif_url, resource.uuid);
        m_context->downloadEffectFile(resource.audio_url, resource.uuid);
    }
}

// Plays the award sound only for a lesson-asset message with points above zero;
// {"oper":"lesson-asset","integral_num":"5"} plays it. Returns true on every path.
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

// A message without sound_name stops playback; otherwise the file is the effects folder, "/", the
// name and ".wav", so get_award gives <effects folder>/get_award.wav.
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
        // The media player is made on first use only.
        if (!m_playSound->m_player)
            m_playSound->m_player = SoundOut::create(SoundOut::Kind::Media);
        m_playSound->m_player->setSource(path);
    }
    // A missing file plays what the player held before.
    if (m_playSound->m_player)
        m_playSound->m_player->setVolume(kPageSoundVolume);
    // Play is called even when no file was found or no player exists yet.
    m_playSound->Play();
    return true;
}

} // namespace zorv
