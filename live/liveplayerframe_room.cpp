// The live-lesson frame's room messages: live start, end and unpushed stream,
// notices, flowers, the kick-out, chat pictures, the notes-over page command,
// the chat page's load and the player's opened signal.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "cefview/qcefwebview.h"
#include "common/outsidedialog.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qbaseentity.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "entity/qlivestartdata.h"
#include "entity/qoutsidedata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "live/speakvideoframe.h"

#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace zorv {

namespace {

// The text of a key of a room message: its string value, else the decimal
// text of its integer value ("0" for a missing key or data that is no object).
QString keyText(const QJsonValue &data, const QString &key)
{
    const QJsonValue value = data.toObject().value(key);
    if (value.isString())
        return value.toString();
    return QString::number(value.toInt());
}

// The style sheet that puts theme picture `name` on a widget.
QString themePictureSheet(const QString &name)
{
    return QStringLiteral("border-image: url(") + QThemePath::instance()->resourcePath(name, QStringLiteral("png"))
           + QStringLiteral(");");
}

// Chat pictures are fetched from the web only: an address from a room
// message or the page that names a local file or another scheme is never
// requested.
bool isWebPictureUrl(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void setRaiseIcon(QPushButton *hand)
{
    QPublicPlayer::setThemeButtonIcon(hand, QStringLiteral("raiseButton"));
    hand->setIconSize(QSize(37, 37));
}

} // namespace

bool LivePlayerFrame::handleLiveStart(QJsonValue value)
{
    ZLOG << "进入 handleLiveStart:" << value;
    ui->notesBtn->show();
    ui->widget_get_event->show();
    ui->player->setStyleSheet(QStringLiteral("background:transparent;"));

    QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    QLiveData *live = lesson->live_data;
    const QString handUpId = live ? live->hand_up_id : QString();
    ZLOG << "开始直播：" << value << " hand_up_id:" << handUpId;
    ui->handWidget->setVisible(!handUpId.isEmpty());
    m_bHandUpOpen = false;
    setRaiseIcon(ui->hand);

    if (value.isObject()) {
        QLiveStartData start;
        start.AnalyzeJosnToEntity(value.toObject());
        const int previousType = m_iTeacherType;
        m_iTeacherType = start.teacher_type;
        if (live)
            live->teacher_type = start.teacher_type;
        m_iTeachMode = lesson->teach_mode;
        const bool changed = previousType != m_iTeacherType;

        if (m_iTeacherType == 1) {
            if (m_iTeachMode == 1 && changed) {
                applyPlayerLayout();
                ui->widgetTechInfo->show();
                ui->widgetCtrRight->show();
            } else if (m_iTeachMode == 2 && changed) {
                applyTeacherVideoLayout();
                ui->widgetTechInfo->hide();
                ui->widgetCtrRight->hide();
            }
            const QString name = ServerContext::maskLongName(lesson->lesson_major_teacher_info.teacher_name);
            ZLOG << "主讲老师 --- " << name;
            ui->teacherName->setText(name);
        } else if (m_iTeacherType == 2) {
            if (changed)
                applyTeacherVideoLayout();
            m_bRightShown = true;
            ShowRightWidget();
            emit HideRightCtrl(ui->rightWidget->isVisibleTo(this), true);
            const QString name = ServerContext::maskLongName(lesson->lesson_assistant_teacher_info.teacher_name);
            ZLOG << "辅导老师 --- " << name;
            ui->teacherName->setText(name);
            ui->widgetTechInfo->hide();
            ui->widgetCtrRight->hide();
        }

        fitVideoWidth();
        ui->flowerNum->setText(start.flower_num);
        ui->flowerNum_2->setText(start.flower_num);

        if (m_pPlayer) {
            m_vecRates.clear();
            // The quality buttons forget the last stream's addresses, so a
            // start without pull addresses plays nothing rather than an old
            // stream.
            for (QPushButton *button : {ui->srcBtn, ui->hdBtn, ui->sdBtn, ui->ldBtn})
                button->setProperty("play_url", QVariant());
            if (live) {
                live->AnalyzePlayInfo(start.pull_info);
                loadPlayUrls();
            }
            handlePlayByRate();
        }
    }

    lesson->lesson_video_status = 6;
    ZLOG << "完成 handleLiveStart";
    return true;
}

bool LivePlayerFrame::handleLiveEnd(QJsonValue value)
{
    ZLOG << "进入 handleLiveEnd:" << value;
    m_bInvited = false;
    m_bHandUpOpen = false;
    ui->handWidget->hide();
    ui->widget_get_event->hide();
    ui->notesBtn->hide();

    QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    if (lesson->has_assistant_teacher == QLatin1String("1")) {
        ui->player->setStyleSheet(themePictureSheet(QStringLiteral("liveEnd")));
    } else if (m_iTeachMode == 1) {
        ui->player->setStyleSheet(themePictureSheet(QStringLiteral("liveEndSd")));
        ui->BtnCtlRight->hide();
    } else {
        ui->player->setStyleSheet(themePictureSheet(QStringLiteral("liveEnd")));
        ui->BtnCtlRight->hide();
    }

    lesson->lesson_video_status = 7;
    if (m_pContext->m_screenState == ScreenFull || m_pContext->m_screenState == ScreenMaximized)
        emit signalFullScreen();

    if (value.isObject()) {
        if (jsonValueToInt(value.toObject().value(QStringLiteral("teacher_type"))) == 2) {
            ZLOG << "辅导老师结束直播，课程结束";
            m_bLiveEnded = true;
            m_bLiveOngoing = false;
            CheckIsShowComment();
            showVideoLoading(false);
        } else {
            showVideoLoading(true);
        }
    }
    ZLOG << "完成 handleLiveEnd";
    return true;
}

bool LivePlayerFrame::handleLiveUnpushed(QJsonValue value)
{
    ZLOG << "进入handleLiveUnPushed:" << value;
    const QString teacherType = keyText(value, QStringLiteral("teacher_type"));
    const QLiveData *live = m_pContext->m_lessonInfo->live_data;
    const QString onStream = QString::number(live ? live->teacher_type : 0);
    if (teacherType != onStream) {
        ZLOG << "退出handleLiveUnPushed: 不是当前推流老师 " << teacherType << " / " << onStream;
        return true;
    }

    ui->notificationWidget->hide();
    ui->usrVideoWidget->hide();
    if (m_pSpeakFrame && m_bInvited)
        m_pSpeakFrame->closeInv(false);
    setRaiseIcon(ui->hand);
    if (m_pContext->m_lessonInfo->lesson_video_status != 7)
        ui->player->setStyleSheet(QStringLiteral("background:black;"));
    showVideoLoading(true);
    m_bInvited = false;
    ZLOG << "退出handleLiveUnPushed";
    return true;
}

// The room's unpushed-stream action reaches handleLiveUnpushed; this older
// slot stays unconnected.
bool LivePlayerFrame::handleLiveStreamUnpushed(QJsonValue)
{
    return true;
}

void LivePlayerFrame::handleLiveNotice(QJsonValue value)
{
    ZLOG << "进入 handleLiveNotice:" << value;
    if (keyText(value, QStringLiteral("teacher_type")) == QLatin1String("1")
        && keyText(value, QStringLiteral("type")) == QLatin1String("2"))
        m_bNoticeReceived = true;
    ZLOG << "完成 handleLiveNotice";
}

void LivePlayerFrame::handlePublicChat(QJsonValue value)
{
    ZLOG << "进入 handlePublicChat:" << value;
    if (!value.isObject())
        return;
    const QJsonObject chat = value.toObject();
    if (jsonValueToInt(chat.value(QStringLiteral("message_type"))) != 2)
        return;
    auto *item = new PictureItem;
    item->url = chat.value(QStringLiteral("message")).toString();
    m_vecChatImgs.append(item);
    // The viewer shares the records: it gets the new list before anything can
    // show from it.
    m_picViewer.setPixmapList(m_vecChatImgs);
    requestChatPicture(m_vecChatImgs.size() - 1);
    ZLOG << "完成 handlePublicChat";
}

void LivePlayerFrame::handlePreview(QString url)
{
    ZLOG << "进入 handlePreview:" << url;
    int position = -1;
    for (int i = 0; i < m_vecChatImgs.size(); ++i) {
        if (m_vecChatImgs.at(i)->url == url) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        auto *item = new PictureItem;
        item->url = url;
        m_vecChatImgs.append(item);
        position = m_vecChatImgs.size() - 1;
    }
    m_picViewer.setPixmapList(m_vecChatImgs);
    m_picViewer.showPixmap(position);
    if (!m_vecChatImgs.at(position)->loaded) {
        for (int i = 0; i < m_vecChatImgs.size(); ++i) {
            if (!m_vecChatImgs.at(i)->loaded)
                requestChatPicture(i);
        }
    }
    m_picViewer.show();
    m_picViewer.raise();
    ZLOG << "完成 handlePreview";
}

void LivePlayerFrame::requestChatPicture(int index)
{
    if (index < 0 || index >= m_vecChatImgs.size())
        return;
    const QString address = m_vecChatImgs.at(index)->url;
    if (!isWebPictureUrl(address)) {
        ZLOG << "聊天图片地址不是网页地址，不下载：" << address;
        return;
    }
    // One download per position at a time; a reply for an older address is
    // dropped and asks for the current one.
    if (m_chatRequests.contains(index))
        return;

    const QUrl url(address);
    QUrlQuery query;
    // The lesson's identity goes only to the school's own hosts.
    if (isSchoolUrl(url))
        query = m_pContext->m_lessonInfo->ToLessonQuery();
    query.addQueryItem(QStringLiteral("index"), QString::number(index));
    m_chatRequests.insert(index, address);
    startRequestWorker();
    emit m_pClient->http()->SigGet(QString(), address, query, DownloadChatImg);
}

void LivePlayerFrame::SltDownloadChatImg(QByteArray byNetRes, int isErr, int index)
{
    if (isErr != 0) {
        // A failed download does not tell its position (it reads 0): no
        // download on its way is awaited any more, so the next preview asks
        // again for every picture still missing.
        m_chatRequests.clear();
        return;
    }
    // A reply without an address on record (its request was forgotten after
    // a failure) is taken as it comes.
    const QString asked = m_chatRequests.take(index);
    if (index < 0 || index >= m_vecChatImgs.size())
        return;
    PictureItem *item = m_vecChatImgs.at(index);
    if (!asked.isNull() && asked != item->url) {
        ZLOG << "聊天图片已更换，丢弃旧的下载：" << index;
        if (!item->loaded)
            requestChatPicture(index);
        return;
    }
    auto *picture = new QPixmap;
    picture->loadFromData(byNetRes);
    delete item->picture;
    item->picture = picture;
    item->loaded = true;
    if (m_picViewer.currentIndex() == index) {
        m_picViewer.setPixmapList(m_vecChatImgs);
        m_picViewer.showPixmap(index);
    }
}

bool LivePlayerFrame::handleFlower(QJsonValue value)
{
    ZLOG << "进入 handleFlower : " << value;
    if (value.isObject()) {
        const QJsonValue flowers = value.toObject().value(QStringLiteral("flower_num"));
        const QString text = flowers.isString() ? flowers.toString() : QString();
        ui->flowerNum->setText(text);
        ui->flowerNum_2->setText(text);
    }
    ZLOG << "完成 handleFlower";
    return true;
}

bool LivePlayerFrame::handleOutSide(QJsonValue value)
{
    ZLOG << "进入 handleOutSide:" << value << " value Type:" << int(value.type());
    if (!value.isObject())
        return true;
    QOutSideData outSide;
    outSide.AnalyzeJosnToEntity(value.toObject());
    if (!outSide.has_data)
        return true;

    QPointer<LivePlayerFrame> self(this);
    handleClose();
    OutSideDialog::showModal(outSide.message);
    // The notice ran its own event loop: the lesson may have been left and
    // this frame deleted meanwhile.
    if (!self)
        return true;
    handleGoBack();
    return true;
}

void LivePlayerFrame::handleNoteOver(QString)
{
    ZLOG << "进入 handleNoteOver";
    m_bNotesEnabled = true;
    QPublicPlayer::setThemeButtonIcon(ui->notesBtn, QStringLiteral("note"));
    ZLOG << "完成 handleNoteOver";
}

void LivePlayerFrame::handleForumLoadFinish()
{
    ZLOG << "进入 handleForumLoadFinish";
    if (m_pForumView)
        m_pForumView->loadToken();
    ZLOG << "完成 handleForumLoadFinish";
}

void LivePlayerFrame::handleOpened()
{
    ZLOG << "进入 handleOpened";
    if (m_pPlayer && m_pPlayer->m_curPlayer)
        m_pPlayer->m_curPlayer->volume(m_pContext->getSound());
    ZLOG << "完成 handleOpened";
}

bool LivePlayerFrame::handleInviteSpeakConfirm(QJsonValue)
{
    return true;
}

} // namespace zorv
