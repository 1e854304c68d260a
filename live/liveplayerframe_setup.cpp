// The live-lesson frame's set-up: the chat page and the timers, the wiring of
// room messages, controls and player, the lesson's initial state, the effect
// resources and the speaking seat's place; the shared routines that show the
// loading animation and the overlay buttons; the review-check and
// chat-picture requests.
#include "live/liveplayerframe.h"
#include "ui_liveplayerframe.h"

#include "cefview/qcefwebview.h"
#include "classroom/questionframe.h"
#include "classroom/redpacketdialog.h"
#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "common/qmoiveex.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/effectname.h"
#include "core/logging.h"
#include "entity/qchatimglist.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "live/speakvideoframe.h"
#include "ui_speakvideoframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QJsonDocument>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace zorv {

namespace {

// Heartbeat period of 15000 ms. initViewData starts the heartbeat timer, so handleHeartbeat then
// runs about four times a minute.
constexpr int kHeartbeatIntervalMs = 15000;
// Report period of 2000 ms. initViewData gives the report timer this interval and its slot, but
// nothing in this file starts that timer.
constexpr int kReportIntervalMs = 2000;
// Player-check period of 10000 ms. handlePlayerStatuCheck runs every ten seconds from the moment
// initView returns.
constexpr int kPlayCheckIntervalMs = 10000;

} // namespace

// The teacher video layout is applied before m_bSeatMode is set. The time controls and the
// end-of-lesson label are then hidden, so the seat view shows neither.
void LivePlayerFrame::liveSeatMode()
{
    ZLOG << "进入 liveSeatMode";
    applyTeacherVideoLayout();
    m_bSeatMode = true;
    hideTimeControls();
    ui->liveEndLable->hide();
    ZLOG << "liveSeatMode 完成";
}

// Must run before initViewData. That method connects m_pForumView and uses the heartbeat and
// report timers, all of which are created here.
void LivePlayerFrame::initView()
{
    setObjectName(QStringLiteral("playerdialog"));

    // The forum address is the configured RemoteHost followed by the Forum path. appendTimeParam
    // then adds a time value under the key "zotimerv".
    const QString address = m_pContext->confValue(QStringLiteral("RemoteHost"))
                            + m_pContext->confValue(QStringLiteral("Forum"));
    ZLOG << "initView URL :" << address;
    const QString url = ServerContext::appendTimeParam(address, QStringLiteral("zotimerv"));

    // Made without a parent. It is reparented into webViewWidget when the grid layout holding it
    // is set on that widget.
    m_pForumView = new QCefWebView(url, nullptr);
    m_pForumLayout = new QGridLayout;
    m_pForumLayout->setContentsMargins(0, 0, 0, 0);
    // A span of -1 rows and -1 columns stretches the view to the grid's right and bottom edges.
    m_pForumLayout->addWidget(m_pForumView, 0, 0, -1, -1);
    ui->webViewWidget->setLayout(m_pForumLayout);

    // Row 0 gets three parts of the spare height for each part given to row 1. With 400 px to
    // share, that is 300 px and 100 px.
    ui->teachLayout->setRowStretch(0, 3);
    ui->teachLayout->setRowStretch(1, 1);
    ui->teachLayout->setRowMinimumHeight(2, 2);
    // The teacher video spans every row and column, so the info widget added in row 1 lies over
    // the video's lower part.
    ui->teachLayout->addWidget(ui->techerVideoView, 0, 0, -1, -1);
    ui->teachLayout->addWidget(ui->teachInfoWidget, 1, 0);
    ui->horizontalLayout_loading->setAlignment(ui->videoLoading, Qt::AlignHCenter);

    // All three timers are children of the frame and are deleted with it. Only the play-check
    // timer is started here.
    m_pHeartbeatTimer = new QTimer(this);
    m_pReportTimer = new QTimer(this);
    m_pPlayCheckTimer = new QTimer(this);
    m_pPlayCheckTimer->setInterval(kPlayCheckIntervalMs);
    connect(m_pPlayCheckTimer, &QTimer::timeout, this, &LivePlayerFrame::handlePlayerStatuCheck);
    m_pPlayCheckTimer->start();

    connect(ui->btnReportGeneration, &QPushButton::clicked, this, &LivePlayerFrame::showLearningReport);
}

void LivePlayerFrame::initViewData()
{
    connect(m_pForumView, &QCefWebView::loadFinished, this, &LivePlayerFrame::handleForumLoadFinish);
    JsMessageListenerImpl *room = m_pListener;
    connect(room, &JsMessageListenerImpl::signalOutSide, this, &LivePlayerFrame::handleOutSide);
    connect(room, &JsMessageListenerImpl::signalFlower, this, &LivePlayerFrame::handleFlower);
    connect(room, &JsMessageListenerImpl::signalHandUp, this, &LivePlayerFrame::handleHandUp);
    connect(room, &JsMessageListenerImpl::signalOpenHandUp, this, &LivePlayerFrame::handleOpenHandUp);
    connect(room, &JsMessageListenerImpl::signalCloseHandUp, this, &LivePlayerFrame::handleCloseHandUp);
    connect(room, &JsMessageListenerImpl::signalNoteOver, this, &LivePlayerFrame::handleNoteOver);
    connect(room, &JsMessageListenerImpl::signalLiveStart, this, &LivePlayerFrame::handleLiveStart);
    connect(room, &JsMessageListenerImpl::signalLiveEnd, this, &LivePlayerFrame::handleLiveEnd);
    connect(room, &JsMessageListenerImpl::signalInviteSpeak, this, &LivePlayerFrame::handleInviteSpeak);
    connect(room, &JsMessageListenerImpl::signalInviteSpeakConfirm, this,
            &LivePlayerFrame::handleInviteSpeakConfirm);
    connect(room, &JsMessageListenerImpl::signalInviteSpeakMessage, this,
            &LivePlayerFrame::handleInviteSpeakMessage);
    connect(room, &JsMessageListenerImpl::signalInviteSpeakResponse, this,
            &LivePlayerFrame::handleInviteSpeakResponse);
    connect(room, &JsMessageListenerImpl::signalInviteSpeakClose, this, &LivePlayerFrame::handleInviteSpeakCLose);
    connect(room, &JsMessageListenerImpl::signalSnapshot, this, &LivePlayerFrame::handleSnapshot);
    connect(room, &JsMessageListenerImpl::signalLiveStreamUnpushed, this, &LivePlayerFrame::handleLiveUnpushed);
    connect(room, &JsMessageListenerImpl::signalPreview, this, &LivePlayerFrame::handlePreview);
    connect(room, &JsMessageListenerImpl::signalPublicChat, this, &LivePlayerFrame::handlePublicChat);
    connect(room, &JsMessageListenerImpl::signalLiveNotice, this, &LivePlayerFrame::handleLiveNotice);

    connect(ui->firstBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleRefresh);
    connect(ui->hand, &QPushButton::clicked, this, &LivePlayerFrame::handleRaiseHand);
    connect(ui->BtnCtlRight, &QPushButton::clicked, this, &LivePlayerFrame::handleRightControl);
    connect(ui->BtnFullScreen, &QPushButton::clicked, this, &LivePlayerFrame::signalFullScreen);
    connect(ui->audioBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleAudioShow);
    ui->volumSlider->setRange(0, 100);
    ui->volumSlider->setValue(100);
    connect(ui->volumSlider, &QSlider::sliderReleased, this, &LivePlayerFrame::handleVolum);
    connect(ui->volumSlider, &QSlider::valueChanged, this, &LivePlayerFrame::handleVolumChange);
    connect(ui->streamControlBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleStreamControllShow);
    connect(ui->srcBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleSourceStream);
    connect(ui->hdBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleHDStream);
    connect(ui->sdBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleSDStream);
    connect(ui->ldBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleLDStream);
    // The player is optional. With no player, none of its signals is wired and the saved volume
    // below is only applied to the slider.
    if (m_pPlayer) {
        connect(m_pPlayer, &Player::started, this, &LivePlayerFrame::handlePlayerStart);
        connect(m_pPlayer, &Player::stopped, this, &LivePlayerFrame::handlePlayerStop);
        connect(m_pPlayer, &Player::playerstatuschange, this, &LivePlayerFrame::handlemediaStatusChanged);
        connect(m_pPlayer, &Player::buffing, this, &LivePlayerFrame::handlebufferProgressChanged);
        connect(m_pPlayer, &Player::opened, this, &LivePlayerFrame::handleOpened);
    }
    connect(ui->notesBtn, &QPushButton::clicked, this, &LivePlayerFrame::handleNotes);
    connect(ui->btn_get_questiondata, &QPushButton::clicked, this, &LivePlayerFrame::handleLivePlayGetEvent);

    // The heartbeat starts at once. The report timer is only configured: it gets an interval and
    // its slot, but is not started.
    m_pHeartbeatTimer->setInterval(kHeartbeatIntervalMs);
    connect(m_pHeartbeatTimer, &QTimer::timeout, this, &LivePlayerFrame::handleHeartbeat);
    m_pHeartbeatTimer->start();
    m_pReportTimer->setInterval(kReportIntervalMs);
    connect(m_pReportTimer, &QTimer::timeout, this, &LivePlayerFrame::handleReport);

    // m_lessonInfo is dereferenced without a check, so it must be set before this call. live_data
    // may be null; then the flower count is empty and the teacher type is 0.
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    const QLiveData *live = lesson->live_data;
    const QString flowers = live ? live->flower_num : QString();
    const int teacherType = live ? live->teacher_type : 0;
    // Example: teach_mode 1 with teacher_type 1 shows the teacher info and the right-hand
    // controls. teach_mode 1 with teacher_type 2, or teach_mode 0, hides both.
    const bool standingTeacher = lesson->teach_mode == 1 && teacherType == 1;

    ui->flowerNum->setText(flowers);
    if (standingTeacher) {
        ui->flowerNum_2->setText(flowers);
        ui->widgetTechInfo->show();
        ui->widgetCtrRight->show();
    } else {
        ui->widgetTechInfo->hide();
        ui->widgetCtrRight->hide();
    }
    ui->btnReportGeneration->hide();
    ui->teachInfoWidget->hide();
    ui->flowerNum_2->setText(flowers);
    ui->teacherName_2->setText(lesson->lesson_major_teacher_info.teacher_name);
    ui->widget_get_event->hide();

    // Status 4 or 5 paints a still picture on the player. Status 6 means the lesson is live: play
    // URLs are loaded and the loading animation starts. Any other status leaves the player
    // unchanged.
    switch (lesson->lesson_video_status) {
    case 4:
    case 5: {
        const QString picture = QThemePath::instance()->resourcePath(
            standingTeacher ? QStringLiteral("liveStand") : QStringLiteral("background"), QStringLiteral("png"));
        // border-image stretches the chosen picture over the whole player widget, whatever its
        // size.
        ui->player->setStyleSheet(QStringLiteral("border-image: url(") + picture + QStringLiteral(");"));
        break;
    }
    case 6:
        ZLOG << "getVideoStatus 6 直播开始";
        loadPlayUrls();
        showVideoLoading(true);
        ui->notesBtn->show();
        ui->widget_get_event->show();
        break;
    default:
        break;
    }

    // A non-empty hand_up_id means hand raising is open. The id is stored on the button as the
    // "hand_up_id" property, where a click handler can read it back.
    const QString handUpId = live ? live->hand_up_id : QString();
    ZLOG << "确认是否需要显示举手按钮：" << handUpId;
    if (!handUpId.isEmpty()) {
        QPublicPlayer::setThemeButtonIcon(ui->hand, QStringLiteral("raiseButton"));
        ui->hand->setIconSize(QSize(37, 37));
        ui->hand->setProperty("hand_up_id", handUpId);
        ui->handWidget->show();
    } else {
        ui->handWidget->hide();
    }

    // The saved volume replaces the 100 set above. If it differs, setValue emits valueChanged, so
    // handleVolumChange sees it too.
    const int volume = m_pContext->getSound();
    ui->volumSlider->setValue(volume);
    if (m_pPlayer && m_pPlayer->m_curPlayer)
        m_pPlayer->m_curPlayer->volume(volume);

    handlePlayByRate();
    ZLOG << " initViewData 完成 ";
}

void LivePlayerFrame::initialSvf()
{
    ZLOG << "初始化评论席页面";
    // The speak frame is created only once. Its exit and RTC-error signals are therefore connected
    // only on that first call.
    if (!m_pSpeakFrame) {
        m_pSpeakFrame = new SpeakVideoFrame;
        connect(m_pSpeakFrame, &SpeakVideoFrame::sigExitRoom, this, &LivePlayerFrame::handleExitRoom);
        connect(m_pSpeakFrame, &SpeakVideoFrame::sigRTCErrToParent, this, &LivePlayerFrame::handleTXRTCErrorShow);
    }
    ui->usrVideoLayout->addWidget(m_pSpeakFrame, 0, 0);
    // Pressing "up" on the speak frame hides the user video area and brings the notification
    // widget back in its place.
    connect(m_pSpeakFrame, &SpeakVideoFrame::upClicked, this, [this]() {
        ZLOG << "upClicked Close SpeakVideoFrame";
        ui->usrVideoWidget->hide();
        ui->notificationWidget->show();
    });
    // A queued connection: closeInvSpeakView runs later from the event loop, after
    // signalVideoClose's emitter has returned, not inside it.
    connect(m_pSpeakFrame, SIGNAL(signalVideoClose()), this, SLOT(closeInvSpeakView()), Qt::QueuedConnection);
}

void LivePlayerFrame::initRemoteSource()
{
    const QString url = m_pContext->confValue(QStringLiteral("Effects"));
    ZLOG << "进入 initRemoteSource url:" << url;
    // The client's request worker is started before the request signal is emitted through it.
    // CheckIsShowComment and getChatImg follow the same order.
    startRequestWorker();
    // Sent as a GET with no query items and tagged RemoteSource. The parsed reply is handled by
    // SltRemoteSource below.
    emit m_pClient->http()->SigGet(m_pContext->token(), url, QUrlQuery(), RemoteSource);
    ZLOG << " initRemoteSource 完成";
}

void LivePlayerFrame::SltRemoteSource(QByteArray byNetRes, int, int)
{
    const QJsonObject reply = QJsonDocument::fromJson(byNetRes).object();
    ZLOG << "远程资源信息:" << reply;
    QSpecialEffects effects;
    effects.AnalyzeJosnToEntity(reply);
    // A reply whose status code is not 200, or one that failed to parse, returns early.
    // m_vecEffects then keeps the list from an earlier reply.
    if (effects.status_code != 200) {
        ZLOG << " 远程资源获取---------";
        return;
    }
    if (effects.parse_failed)
        return;
    // Cleared only after both checks pass, so the list is rebuilt only from a good reply.
    m_vecEffects.clear();
    for (const QEffectResource &resource : qAsConst(effects.data)) {
        // The name comes from the reply: a resource whose name could leave
        // the effects folder is not kept. Each file goes through the
        // context's effect download, which also refuses addresses that are
        // not http(s) or have no usable extension.
        if (!isSafeEffectName(resource.uuid)) {
            ZLOG << "特效资源名称无效，已跳过：" << resource.uuid;
            continue;
        }
        // The gif and the audio file are both downloaded under the same uuid. The resource is
        // appended even if a download is refused.
        m_pContext->downloadEffectFile(resource.gif_url, resource.uuid);
        m_pContext->downloadEffectFile(resource.audio_url, resource.uuid);
        m_vecEffects.append(resource);
    }
}

void LivePlayerFrame::showVideoLoading(bool show)
{
    // Once m_bLiveEnded is set, a call with show true falls through to the hiding branch below, so
    // no loading animation appears after the lesson ends.
    if (show && !m_bLiveEnded) {
        ui->videoLoading->show();
        // The movie object is created once per loading spell and sized to the label. It is deleted
        // when loading is hidden.
        if (!m_pLoadingMovie) {
            m_pLoadingMovie = new QMoiveEx(ui->videoLoading);
            m_pLoadingMovie->resize(ui->videoLoading->size());
            m_pLoadingMovie->m_scaledSize = ui->videoLoading->size();
        }
        const QString movie = QThemePath::instance()->resourcePath(QStringLiteral("VideoLoading"), QStringLiteral("gif"));
        m_pLoadingMovie->setMovieFile(movie);
        m_pLoadingMovie->showInLabel(ui->videoLoading, movie);
        m_pLoadingMovie->m_movie->start();

        QLabel *view = ui->techerVideoView;
        // The camera picture is scaled to fit half the view, keeping its aspect ratio. A 640x360
        // view gets a picture inside 320x180. If camera.png is missing, the view is cleared.
        const QPixmap camera(QThemePath::instance()->themeDir() + QStringLiteral("camera.png"));
        if (camera.isNull())
            view->setPixmap(QPixmap());
        else
            view->setPixmap(camera.scaled(view->width() / 2, view->height() / 2, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
        view->setAlignment(Qt::AlignCenter);
        return;
    }
    ui->videoLoading->hide();
    // The view is painted black only when a movie existed. Repeated hide calls therefore leave
    // whatever frame the player has drawn since.
    if (m_pLoadingMovie) {
        m_pLoadingMovie->stop();
        delete m_pLoadingMovie;
        m_pLoadingMovie = nullptr;
        QLabel *view = ui->techerVideoView;
        // expandedTo keeps the pixmap from being empty when the view has no size yet: a 0x0 view
        // gives a 1x1 black pixmap.
        QPixmap black(view->size().expandedTo(QSize(1, 1)));
        black.fill(Qt::black);
        view->setPixmap(black);
        view->setAlignment(Qt::AlignCenter);
    }
}

void LivePlayerFrame::showHandWidget()
{
    // The hand button returns only when hand raising is open and neither the audio slider nor the
    // rate panel is open, so these overlays never show together.
    if (ui->audioSlider->isHidden() && ui->widRate->isHidden() && m_bHandUpOpen)
        ui->handWidget->show();
}

void LivePlayerFrame::showLessonButtons()
{
    // The notes and event buttons appear on hover only while the lesson is live (status 6) and no
    // audio or rate panel is open.
    if (m_pContext->m_lessonInfo->lesson_video_status == 6 && ui->audioSlider->isHidden()
        && ui->widRate->isHidden()) {
        ui->notesBtn->show();
        ui->widget_get_event->show();
    }
}

void LivePlayerFrame::closeEventDialogs()
{
    // Sign-in, answer sheets, red packets and votes open in the lesson view;
    // the frame closes any it was handed.
    if (m_pRedPacketDlg) {
        m_pRedPacketDlg->hide();
        m_pRedPacketDlg->accept();
        delete m_pRedPacketDlg;
        m_pRedPacketDlg = nullptr;
    }
    if (m_pSignDlg) {
        m_pSignDlg->hide();
        m_pSignDlg->accept();
        delete m_pSignDlg;
        m_pSignDlg = nullptr;
    }
    if (m_pQuestionFrame) {
        m_pQuestionFrame->hide();
        m_pQuestionFrame->accept();
        delete m_pQuestionFrame;
        m_pQuestionFrame = nullptr;
    }
    if (m_pVoteDlg) {
        m_pVoteDlg->hide();
        m_pVoteDlg->accept();
        delete m_pVoteDlg;
        m_pVoteDlg = nullptr;
    }
}

void LivePlayerFrame::enterEvent(QEvent *event)
{
    ZLOG << "进入 enterEvent";
    // In full screen, hovering shows none of the overlay controls. The same check in leaveEvent
    // keeps them unchanged when the pointer leaves.
    if (event->type() == QEvent::Enter && !m_bFullScreen) {
        handleEnter();
        showHandWidget();
        showLessonButtons();
    }
    ZLOG << "退出 enterEvent";
}

void LivePlayerFrame::leaveEvent(QEvent *event)
{
    ZLOG << "进入 leaveEvent";
    if (event->type() == QEvent::Leave && !m_bFullScreen) {
        handleLeave();
        ui->notesBtn->hide();
        ui->widget_get_event->hide();
    }
    ZLOG << "退出 leaveEvent";
}

void LivePlayerFrame::CheckIsShowComment()
{
    const QString url = m_pContext->confValue(QStringLiteral("checkIsShowComment"));
    ZLOG << "检查是否需要显示课程评价 -- 接口路径:" << url;
    // An empty configured URL means no review check is made and nothing is sent.
    if (url.isEmpty())
        return;
    const QJsonObject body = QCommentShow::ForLesson(*m_pContext->m_lessonInfo);
    startRequestWorker();
    // Posted as JSON built from the current lesson and tagged CheckReview.
    emit m_pClient->http()->SigPost(m_pContext->token(), url, body, CheckReview);
}

void LivePlayerFrame::getChatImg()
{
    const QString url = m_pContext->confValue(QStringLiteral("getChatImg"));
    const QLessonInfoEnt *lesson = m_pContext->m_lessonInfo;
    QChatImgList request;
    // toInt gives 0 when the lesson id is not a number, and 0 is then sent as lesson_id.
    request.lesson_id = lesson->lesson_id.toInt();
    request.student_lesson_token = lesson->student_lesson_token;
    request.student_course_id = lesson->student_course_id;
    // The body is the form-encoded query string with a CRLF appended, for example lesson_id=12&...
    // followed by \r\n.
    const QString body = request.ToUrlQuery().toString(QUrl::FullyEncoded) + QStringLiteral("\r\n");
    startRequestWorker();
    emit m_pClient->http()->SigPostWatchLog(m_pContext->token(), url, body, ChatImg);
    // The lesson token is a secret: masked in the log.
    ZLOG << url << "  --- " << QStringLiteral("***") << "  --- " << lesson->lesson_id;
    // The reply reaches SltChatImg through the client's SigChatImg. This connect is made on every
    // call of getChatImg.
    connect(m_pClient, &QHttpClient::SigChatImg, this, &LivePlayerFrame::SltChatImg);
}

} // namespace zorv
