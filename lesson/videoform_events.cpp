// The lesson view's room events that open a dialog over the video: special
// effects, red packets, roll calls and votes.
#include "lesson/videoform.h"

#include "classroom/redpacketdialog.h"
#include "classroom/seffectdialog.h"
#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "common/commonhelper.h"
#include "common/layoutwidget.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/effectname.h"
#include "core/logging.h"
#include "entity/qeffectinfo.h"
#include "lesson/frame/qpublicplayer.h"

#include <QDir>

namespace zorv {

namespace {

// The effect kinds with a tip line: pattern, self word, extra word.
struct EffectTip
{
    const char *uuid;
    const char *pattern;
    const char *selfWord;
    const char *extra;
};

const EffectTip kEffectTips[] = {
    {"praise", "老师给 %1 一个大大的 %2！", "你", "赞"},
    {"awesome", "%1棒棒哒！", "宝贝", ""},
    {"very_impressive", "%1真厉害！", "宝贝", ""},
    {"good_answer", "%1答得不错哦～", "宝贝", ""},
    {"send_flower", "老师送%1小花花", "你", ""},
};

const QSize kEffectDesignSize(600, 600);

// Every dialog of these events lies centred over the video columns.
void placeOverVideo(LayoutWidget *grid, QWidget *dialog)
{
    grid->addWidget(dialog, 0, 0, 3, 2, 0, 0, Qt::AlignCenter);
    grid->updateLayout();
}

// The tip line of an effect; empty for a kind without one, so that no
// unfilled pattern reaches the pupil.
QString effectTipText(const QEffectInfo &info)
{
    for (const EffectTip &tip : kEffectTips) {
        if (info.uuid == QLatin1String(tip.uuid))
            return QPublicPlayer::getContextById(info, QString::fromUtf8(tip.pattern), QString::fromUtf8(tip.selfWord),
                                                 QString::fromUtf8(tip.extra), info.type);
    }
    return QString();
}

// Effects/<uuid>.gif; empty (a missing file) when the uuid breaks the name rule.
QString effectPicturePath(const QString &effectsDir, const QString &uuid)
{
    if (!isSafeEffectName(uuid))
        return QString();
    return QDir(effectsDir).filePath(uuid + QStringLiteral(".gif"));
}

// Effects/<last part of the URL>; empty when that part is not a name the
// effect downloads could have written (<name>.<ext> by the effect-name rule).
QString effectSoundPath(const QString &effectsDir, const QString &audioUrl)
{
    const QString lastPart = audioUrl.mid(audioUrl.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = lastPart.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    const QString fileName = effectFileName(lastPart.left(dot), audioUrl);
    if (fileName.isEmpty() || fileName != lastPart)
        return QString();
    return QDir(effectsDir).filePath(fileName);
}

} // namespace

bool VideoForm::handleSpecialEffect(QJsonValue value)
{
    ZLOG << " 进入 handleSpecialEffect :" << value << " --- value Type:" << value.type();
    if (value.isObject()) {
        QEffectInfo info;
        info.AnalyzeJosnToEntity(value.toObject());
        auto *overlay = new SEffectDialog(this);
        const QString gifPath = effectPicturePath(m_context->m_effectsDir, info.uuid);
        const QString soundPath = effectSoundPath(m_context->m_effectsDir, info.audio_url);
        const QString tipText = effectTipText(info);
        ZLOG << gifPath << " : " << soundPath;
        if (!info.gif_url.isEmpty())
            overlay->setGifPath(gifPath);
        if (!info.audio_url.isEmpty())
            overlay->setSoundPath(soundPath);
        setScaledFixedSize(overlay, kEffectDesignSize);
        overlay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        placeOverVideo(m_layoutWidget, overlay);
        ZLOG << "--- text" << tipText << "  --- value:" << value;
        overlay->tipText = tipText;
        overlay->start();
        overlay->show();
    }
    ZLOG << " handleSpecialEffect 完成";
    return true;
}

bool VideoForm::handleRedPackets(QJsonValue value)
{
    ZLOG << "进入 handleRedPackets:" << value << " value Type:" << value.type();
    // A dialog the pupil closed (or its parent took) is already gone: the
    // guarded pointer is null then, and nothing is deleted twice.
    if (m_redPacketDialog) {
        m_redPacketDialog->deleteLater();
        m_redPacketDialog = nullptr;
    }
    if (value.isObject()) {
        auto *dialog = new RedPacketDialog;
        m_redPacketDialog = dialog;
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
        dialog->m_redPacket.AnalyzeData(value.toObject());
        dialog->setFixedSize(dialog->size());
        placeOverVideo(m_layoutWidget, dialog);
        dialog->show();
    }
    ZLOG << "handleRedPackets 完成";
    return true;
}

bool VideoForm::handleSign(QJsonValue value)
{
    ZLOG << "进入 handleSign" << value << " --- value Type:" << value.type();
    if (value.isObject()) {
        if (m_voteDialog)
            m_voteDialog->deleteLater();
        m_voteDialog = nullptr;
        if (m_signDialog)
            m_signDialog->deleteLater();
        m_signDialog = nullptr;

        auto *dialog = new SignDialog;
        m_signDialog = dialog;
        dialog->setFixedSize(dialog->size());
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
        dialog->setSignInfo(value.toObject());
        placeOverVideo(m_layoutWidget, dialog);
        dialog->show();
    }
    ZLOG << " handleSign 完成";
    return true;
}

void VideoForm::handleAddVote(QJsonValue val)
{
    ZLOG << "进入 handleAddVote" << val;
    if (m_signDialog)
        m_signDialog->deleteLater();
    m_signDialog = nullptr;
    if (m_voteDialog)
        m_voteDialog->deleteLater();
    m_voteDialog = nullptr;

    auto *dialog = new VoteDialog(QThemePath::instance()->resourcePath(QStringLiteral("toupiao_bg"),
                                                                        QStringLiteral("png")));
    m_voteDialog = dialog;
    dialog->setFixedSize(dialog->size());
    dialog->setVoteInfo(val.toObject());
    placeOverVideo(m_layoutWidget, dialog);
    dialog->show();
}

} // namespace zorv
