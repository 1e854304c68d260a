// The lesson view's team contest (PK): the pupil's team, the start dialog,
// the score strip, the points after each contest question and the final
// result with its treasure box.
#include "lesson/videoform.h"

#include "classroom/dialog_pk.h"
#include "classroom/dialog_pk_getpoints.h"
#include "classroom/dialog_pk_progresswnd.h"
#include "classroom/dialog_pk_result.h"
#include "classroom/lprogress.h"
#include "common/layoutwidget.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace zorv {

namespace {

// The dialogs' positions are given on a 1920 x 1080 view and scaled to the
// real one, truncated toward zero.
constexpr double kDesignWidth = 1920.0;
constexpr double kDesignHeight = 1080.0;
constexpr int kStartDialogX = 43;
constexpr int kStartDialogY = 125;
constexpr int kStripX = -400;
// The points the pupil gained are shown only within this range.
constexpr quint32 kMaxShownPoints = 100000;
constexpr int kOwnPicture = 0;
constexpr int kOtherPicture = 1;

int scaled(int size, double design, int value)
{
    return static_cast<int>(size / design * value);
}

// The pupil's own team: the first one when its id is the pupil's team id,
// otherwise the second.
int ownTeamIndex(const QPKInfomation &info)
{
    return info.teams[0].team_id == info.student_team_id ? 0 : 1;
}

const QPKTeamInfo &ownTeam(const QPKInfomation &info)
{
    return info.teams[ownTeamIndex(info)];
}

const QPKTeamInfo &otherTeam(const QPKInfomation &info)
{
    return info.teams[1 - ownTeamIndex(info)];
}

// The three items every contest request carries: the lesson, its course (the
// course id, not the student course id) and the lesson token.
QUrlQuery contestQuery(const QLessonInfoEnt *lesson)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lesson_id"), lesson->lesson_id);
    query.addQueryItem(QStringLiteral("student_course_id"), lesson->course_id);
    query.addQueryItem(QStringLiteral("student_lesson_token"), lesson->student_lesson_token);
    return query;
}

// Team pictures are plain web addresses; any other scheme (a local file) is
// never fetched.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void setPupilPicture(QLabel *label, const QString &path)
{
    const QPixmap photo(path);
    if (photo.isNull())
        return;
    label->setPixmap(photo.scaled(label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

void VideoForm::requestPKMyTeamID()
{
    const QString url = m_context->confValue(QStringLiteral("getPKMyTeamID"));
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigGet(m_context->token(), url, contestQuery(m_context->m_lessonInfo),
                                      NetType::PKMyTeamID);
}

void VideoForm::handlePKStart(QJsonValue value)
{
    ZLOG << "进PK开始." << value;
    // Every later team-id reply shows a start dialog again.
    m_pkStarted = true;
    requestPKMyTeamID();
    ZLOG << "出PK开始.";
}

void VideoForm::handlePKMyTeamID(QByteArray byNetRes, int isErr, int index)
{
    ZLOG << byNetRes << " -- " << isErr << " -- " << index;
    if (isErr != 0)
        return;
    // Read into a copy: a failed reply (whose body the record reads as the
    // contest itself) must not leave a team id behind, or score updates would
    // stop asking for the real one.
    QPKInfomation reply = m_pkInfo;
    reply.AnalyzeJosnToEntity(byNetRes);
    if (reply.status_code != 200) {
        ZLOG << "PK战队信息获取失败:" << reply.status_code;
        return;
    }
    m_pkInfo = reply;
    const QPKTeamInfo own = ownTeam(m_pkInfo);
    const QPKTeamInfo other = otherTeam(m_pkInfo);
    downloadTeamPho(own.team_image, other.team_image);

    const int w = width();
    const int h = height();
    if (m_pkStarted) {
        // A new start dialog each time; an earlier one closes itself.
        m_pkDialog = new Dialog_PK;
        m_pkDialog->ui->label_2->setText(own.team_name);
        m_pkDialog->ui->label_3->setText(other.team_name);
        QRect rect(0, 0, w, h);
        m_pkDialog->scaleToRect(rect);
        m_pkDialog->setFixedSize(m_pkDialog->size());
        m_layoutWidget->addWidget(m_pkDialog.data(), 0, 0, 3, 3, scaled(w, kDesignWidth, kStartDialogX),
                                  scaled(h, kDesignHeight, kStartDialogY), Qt::AlignLeft | Qt::AlignTop);
        m_layoutWidget->updateLayout();
        m_pkDialog->show();
    }

    if (!m_pkProgress)
        m_pkProgress = new Dialog_PK_progressWnd;
    m_pkProgress->setScores(own.integral_num, other.integral_num);
    m_pkProgress->setFixedSize(m_pkProgress->size());
    m_layoutWidget->addWidget(m_pkProgress.data(), 0, 0, 3, 3, scaled(w, kDesignWidth, kStripX), 0,
                              Qt::AlignRight | Qt::AlignTop);
    m_layoutWidget->updateLayout();
    m_pkProgress->show();
}

void VideoForm::downloadTeamPho(const QString &ownUrl, const QString &otherUrl)
{
    ZLOG << "开始下在战队头像";
    m_httpClient->http()->startThread();
    const QString urls[] = {ownUrl, otherUrl};
    for (int index : {kOwnPicture, kOtherPicture}) {
        const QUrl url(urls[index]);
        if (!isWebUrl(url)) {
            ZLOG << "战队头像地址无效，已跳过：" << urls[index];
            continue;
        }
        // The address's own items stay (a signed picture address needs them);
        // the index tells the two replies apart.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("index"), QString::number(index));
        emit m_httpClient->http()->SigGet(m_context->token(), urls[index], query, NetType::TeamPho);
    }
    connect(m_httpClient, &QHttpClient::SigTeamPho, this, &VideoForm::handleTeamPho, Qt::UniqueConnection);
}

void VideoForm::handleTeamPho(QByteArray byNetRes, int isErr, int index)
{
    if (isErr == 0 && (index == kOwnPicture || index == kOtherPicture)) {
        QPixmap picture;
        if (!picture.loadFromData(byNetRes)) {
            ZLOG << "战队头像无法读取，index:" << index;
        } else if (index == kOwnPicture) {
            m_myTeamPhoto = picture;
            if (m_pkDialog)
                m_pkDialog->ui->ourTeamPho->setPixmap(m_myTeamPhoto);
            if (m_pkGetPoints)
                m_pkGetPoints->setMyTeamPhoto(m_myTeamPhoto);
            if (m_pkResult)
                m_pkResult->setMyTeamPhoto(m_myTeamPhoto);
        } else {
            m_otherTeamPhoto = picture;
            if (m_pkDialog)
                m_pkDialog->ui->theirTeamPho->setPixmap(m_otherTeamPhoto);
            if (m_pkGetPoints)
                m_pkGetPoints->setOtherTeamPhoto(m_otherTeamPhoto);
            if (m_pkResult)
                m_pkResult->setOtherTeamPhoto(m_otherTeamPhoto);
        }
    }
    ZLOG << "结束下在战队头像";
}

void VideoForm::handlePKintegral(QJsonValue value)
{
    ZLOG << "进总积分通知." << value;
    if (m_pkInfo.student_team_id == -1) {
        // No team-id reply yet: that reply brings the strip with its scores.
        requestPKMyTeamID();
        return;
    }
    QPKInfomation info;
    info.AnalyzeJosnToEntity(value.toObject());
    info.student_team_id = m_pkInfo.student_team_id;
    if (m_pkProgress) {
        m_pkProgress->setScores(ownTeam(info).integral_num, otherTeam(info).integral_num);
        m_pkProgress->show();
    }
    ZLOG << "出总积分通知.";
}

void VideoForm::handlePKEventclose(QJsonValue value)
{
    const QJsonObject event = value.toObject();
    const QJsonValue type = event.value(QStringLiteral("event_type"));
    const QString eventType = type.isString() ? type.toString() : QStringLiteral("");
    const int eventObjectId = jsonValueToInt(event.value(QStringLiteral("event_object_id")));
    ZLOG << "PK事件结束 event_type:" << eventType << " event_object_id:" << eventObjectId;

    QUrlQuery query = contestQuery(m_context->m_lessonInfo);
    query.addQueryItem(QStringLiteral("event_type"), eventType);
    query.addQueryItem(QStringLiteral("event_object_id"), QString::number(eventObjectId));
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigGet(m_context->token(), m_context->confValue(QStringLiteral("getPKresult")),
                                      query, NetType::PKresult);
}

void VideoForm::handlePKresult(QByteArray byNetRes, int iErr, int iIdx)
{
    ZLOG << "enter 测试题答题卡pk结果 -- " << iErr << " -- " << iIdx;
    ZLOG << byNetRes;
    QPKInfomation info;
    info.AnalyzeJosnToEntity(byNetRes);
    if (info.status_code != 200)
        return;
    info.student_team_id = m_pkInfo.student_team_id;
    const QPKTeamInfo &own = ownTeam(info);
    const QPKTeamInfo &other = otherTeam(info);

    // Reused while it is open; it closes and deletes itself after 3 s.
    if (!m_pkGetPoints)
        m_pkGetPoints = new Dialog_PK_GetPoints;
    Dialog_PK_GetPoints::Form *form = m_pkGetPoints->ui.get();
    if (static_cast<quint32>(info.student_integral_num) <= kMaxShownPoints)
        form->star->setText(QString::number(info.student_integral_num));
    setPupilPicture(form->userPho, m_context->m_photoPath);
    form->ourTeamName->setText(own.team_name);
    form->theirTeamName->setText(other.team_name);
    form->label_2->setText(QStringLiteral("本队+") + QString::number(own.integral_num));
    form->label_3->setText(QStringLiteral("对方+") + QString::number(other.integral_num));

    m_pkGetPoints->setFixedSize(m_pkGetPoints->size());
    m_layoutWidget->addWidget(m_pkGetPoints.data(), 0, 0, 3, 2, 0, 0, Qt::AlignCenter);
    m_layoutWidget->updateLayout();
    m_pkGetPoints->show();

    if (m_myTeamPhoto.isNull()) {
        downloadTeamPho(own.team_image, other.team_image);
    } else {
        m_pkGetPoints->setMyTeamPhoto(m_myTeamPhoto);
        m_pkGetPoints->setOtherTeamPhoto(m_otherTeamPhoto);
    }
    ZLOG << "leave 测试题答题卡pk结果";
}

void VideoForm::handlePKEnd(QJsonValue value)
{
    ZLOG << "进结束pk." << value;
    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    const QString body = contestQuery(lesson).toString() + QStringLiteral("\r\n");
    ZLOG << "lesson_id:" << lesson->lesson_id << " course_id:" << lesson->course_id;
    m_httpClient->http()->PostWatchLog(m_context->token(), m_context->confValue(QStringLiteral("getPKendresult")),
                                       body, NetType::PKendresult);
    ZLOG << "出结束pk.";
}

void VideoForm::handlePKendresult(QByteArray byNetRes, int iErr, int iIdx)
{
    ZLOG << "PK最终结果 -- " << iErr << " -- " << iIdx << " -- " << byNetRes;
    if (iErr != 0)
        return;
    QPKInfomation info;
    info.AnalyzeJosnToEntity(byNetRes);
    if (info.status_code != 200)
        return;
    info.student_team_id = m_pkInfo.student_team_id;
    const QPKTeamInfo &ownInfo = ownTeam(info);
    const QPKTeamInfo &otherInfo = otherTeam(info);
    const int own = ownInfo.integral_num;
    const int other = otherInfo.integral_num;

    // Kept and refilled at each contest end; closing only hides it.
    if (!m_pkResult)
        m_pkResult = new Dialog_PK_Result;
    Dialog_PK_Result::Form *form = m_pkResult->ui.get();
    setPupilPicture(form->userPho, m_context->m_photoPath);
    if (static_cast<quint32>(info.student_integral_num) <= kMaxShownPoints)
        form->star->setText(QString::number(info.student_integral_num));
    form->ourTeamName->setText(ownInfo.team_name);
    form->theirTeamName->setText(otherInfo.team_name);
    form->ourScore->setText(QString::number(own));
    form->theirScore->setText(QString::number(other));

    int result = 2;
    if (own == 0 && other == 0) {
        // No points on either side: an even bar and a tie.
        form->progressBar->m_leftValue = 1;
        form->progressBar->m_rightValue = 1;
    } else {
        form->progressBar->m_leftValue = own;
        form->progressBar->m_rightValue = other;
        result = own > other ? 1 : (own == other ? 2 : 0);
    }
    form->progressBar->update();
    m_pkResult->m_result = result;
    m_pkResult->showResult(result);
    m_pkResult->m_boxScore = info.reward_integral_num;

    m_pkResult->setFixedSize(m_pkResult->size());
    m_layoutWidget->addWidget(m_pkResult.data(), 0, 0, 3, 2, 0, 0, Qt::AlignCenter);
    m_layoutWidget->updateLayout();
    m_pkResult->show();

    if (m_myTeamPhoto.isNull()) {
        downloadTeamPho(ownInfo.team_image, otherInfo.team_image);
    } else {
        m_pkResult->setMyTeamPhoto(m_myTeamPhoto);
        m_pkResult->setOtherTeamPhoto(m_otherTeamPhoto);
    }
    if (m_pkProgress)
        m_pkProgress->hide();
}

void VideoForm::handlePKdlg()
{
    const int w = width();
    const int h = height();
    if (m_pkDialog) {
        QRect rect(0, 0, w, h);
        m_pkDialog->scaleToRect(rect);
        m_layoutWidget->setWidgetOffset(m_pkDialog.data(), scaled(w, kDesignWidth, kStartDialogX),
                                        scaled(h, kDesignHeight, kStartDialogY));
    }
    if (m_pkProgress)
        m_layoutWidget->setWidgetOffset(m_pkProgress.data(), scaled(w, kDesignWidth, kStripX), 0);
    m_layoutWidget->updateLayout();
}

} // namespace zorv
