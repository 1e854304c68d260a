/*
 * Builds the lesson evaluation on its Designer form and keeps two star rows and two comment boxes
 * in step with m_commentData. A star click writes a rating and redraws both rows, and each edit
 * trims its box to 300 characters. The send button, enabled by the first rating, validates the
 * input and posts it. The reply shows either a note or the reward card, and a timer then accepts
 * the dialog. Avatar replies find their label through the index item each request carries.
 */
#include "classroom/review.h"

#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "classroom/classroomresources.h"
#include "classroom/qcommentresult.h"
#include "classroom/samplenoteframe.h"
#include "common/commonhelper.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "ui_qcommentresult.h"
#include "ui_review.h"

namespace zorv {

namespace {

constexpr int kMaxCommentChars = 300;
constexpr int kMaxCommentParagraphs = 100;
constexpr int kNoteMs = 3000;
constexpr int kResultMs = 3000;
constexpr int kStarIconPx = 32;
constexpr int kResultOffsetYPx = 171;
constexpr int kCardWidthPx = 890;
// Card and window heights used when the assistant row is hidden; the width of the window is left
// as the form sets it.
constexpr int kCardHeightWithoutAssistantPx = 466;
constexpr int kHeightWithoutAssistantPx = 500;
// Sent as the "index" query item with each avatar request and matched in handleWebPhoto.
constexpr int kMajorIndex = 1;
constexpr int kAssistantIndex = 2;

// A zero offset spreads the shadow evenly round the card; the effect is parented to the card.
void addCardShadow(QWidget *card)
{
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(30);
    card->setGraphicsEffect(shadow);
}

void setStarIcon(QPushButton *star, bool lit)
{
    CommonHelper::setButtonIMG(star, lit ? QStringLiteral("star-yellow") : QStringLiteral("star-grey"));
    star->setIconSize(QSize(kStarIconPx, kStarIconPx));
}

// Example: rating 3 lights buttons 0 to 2 and greys 3 and 4; ratings of 7 or -1 grey the whole
// row.
void drawRow(QPushButton *const (&stars)[5], int rating)
{
    // Only a rating of 1 to 5 lights stars; 0 (unrated) greys the row.
    const int lit = rating >= 1 && rating <= 5 ? rating : 0;
    for (int i = 0; i < 5; ++i)
        setStarIcon(stars[i], i < lit);
}

} // namespace

Review::Review()
    : FramelessWindow(nullptr)
    , ui(std::make_unique<Ui::Review>())
    , m_httpClient(new QHttpClient)
{
    initClassroomResources();
    ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;

    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    addCardShadow(ui->frame);
    ui->closeBtn->move(865, 32);
    ui->closeBtn->raise();
    CommonHelper::setButtonIMG(ui->closeBtn, QStringLiteral("close2"));
    ui->closeBtn->setIconSize(QSize(24, 24));

    m_majorStars[0] = ui->start1Btn;
    m_majorStars[1] = ui->start2Btn;
    m_majorStars[2] = ui->start3Btn;
    m_majorStars[3] = ui->start4Btn;
    m_majorStars[4] = ui->start5Btn;
    m_assistantStars[0] = ui->start1Btn_2;
    m_assistantStars[1] = ui->start2Btn_2;
    m_assistantStars[2] = ui->start3Btn_2;
    m_assistantStars[3] = ui->start4Btn_2;
    m_assistantStars[4] = ui->start5Btn_2;

    // A lesson_id that is not a decimal number is sent as 0.
    bool ok = false;
    const int lessonId = lesson->lesson_id.toInt(&ok, 10);
    m_commentData.lesson_id = ok ? lessonId : 0;
    m_commentData.major_teacher_star = 0;
    m_commentData.assistant_teacher_star = 0;
    // With both ratings 0 this only greys the rows; send is disabled explicitly because
    // updateStars never disables it.
    updateStars();
    ui->sendMsgBtn->setEnabled(false);

    connect(ui->closeBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelMsgBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Both boxes are trimmed on each change; only the main box also gets the paragraph limit set
    // below.
    connect(ui->textEdit, &QTextEdit::textChanged, this, [this] { keepCommentShort(ui->textEdit); });
    connect(ui->textEdit_2, &QTextEdit::textChanged, this, [this] { keepCommentShort(ui->textEdit_2); });
    for (int i = 0; i < 5; ++i) {
        const int rating = i + 1;
        // rating is captured by value: button 0 stores 1 and button 4 stores 5.
        connect(m_majorStars[i], &QPushButton::clicked, this, [this, rating] {
            m_commentData.major_teacher_star = rating;
            updateStars();
        });
        connect(m_assistantStars[i], &QPushButton::clicked, this, [this, rating] {
            m_commentData.assistant_teacher_star = rating;
            updateStars();
        });
    }
    connect(ui->sendMsgBtn, &QPushButton::clicked, this, &Review::submitComment);
    connect(m_httpClient, &QHttpClient::SigAddLessonCommentEvent, this,
            [this](const QByteArray &body, int isErr, int) { handleCommentResult(body, isErr); });
    connect(m_httpClient, &QHttpClient::SigWebPhoto, this, &Review::handleWebPhoto);

    ui->textEdit->document()->setMaximumBlockCount(kMaxCommentParagraphs);
    setWindowTitle(QStringLiteral("Vantrel"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    // Runs after setupUi, so only the height changes; the width stays the form's.
    if (assistantRowHidden()) {
        ui->widget_assistant->hide();
        ui->frame->setFixedSize(kCardWidthPx, kCardHeightWithoutAssistantPx);
        setFixedSize(width(), kHeightWithoutAssistantPx);
    }

    // Both avatars are asked for even when a row is hidden or a URL is empty.
    requestAvatar(lesson->lesson_major_teacher_info.teacher_avatar, kMajorIndex);
    requestAvatar(lesson->lesson_assistant_teacher_info.teacher_avatar, kAssistantIndex);

    ui->label_TeacherName->setText(lesson->lesson_major_teacher_info.teacher_name);
    ui->label_TeacherName_2->setText(lesson->lesson_assistant_teacher_info.teacher_name);
}

Review::~Review()
{
    delete m_httpClient;
}

// Checked in order: has_assistant_teacher "2" hides the row, course_mode 2 hides it, and
// course_mode 3 hides it when the lesson has fewer than two videos; everything else shows it.
bool Review::assistantRowHidden() const
{
    const QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    if (lesson->has_assistant_teacher == QLatin1String("2"))
        return true;
    if (lesson->course_mode == 2)
        return true;
    if (lesson->course_mode == 3)
        return lesson->getVideoData().video_count < 2;
    return false;
}

void Review::requestAvatar(const QString &url, int index)
{
    // The lesson query carries the lesson token: only the school's own hosts
    // get it. Picture hosts elsewhere get the index alone, which the reply
    // needs to find its label.
    QUrlQuery query;
    if (isSchoolUrl(QUrl::fromUserInput(url)))
        query = ServerContext::instance()->m_lessonInfo->ToLessonInfoQuery();
    // Added after any lesson query, so the index rides along for both kinds of host.
    query.addQueryItem(QStringLiteral("index"), QString::number(index));
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigGet(ServerContext::instance()->token(), url, query, NetType::WebPhoto);
}

void Review::resetInput()
{
    drawRow(m_majorStars, 0);
    drawRow(m_assistantStars, 0);
    ui->textEdit->clear();
    ui->textEdit_2->clear();
}

// Once either rating is 1 to 5 the button is enabled, and it stays so until submitComment disables
// it.
void Review::updateStars()
{
    drawRow(m_majorStars, m_commentData.major_teacher_star);
    drawRow(m_assistantStars, m_commentData.assistant_teacher_star);
    const auto rated = [](int rating) { return rating >= 1 && rating <= 5; };
    if (rated(m_commentData.major_teacher_star) || rated(m_commentData.assistant_teacher_star))
        ui->sendMsgBtn->setEnabled(true);
}

void Review::keepCommentShort(QTextEdit *box)
{
    // Cuts the end of the text in one edit, wherever the pupil typed or
    // pasted. (Removing one character per change would recurse once per
    // surplus character and overflow the stack on a large paste.)
    if (box->toPlainText().size() <= kMaxCommentChars)
        return;
    QTextCursor cursor = box->textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::End);
    cursor.setPosition(kMaxCommentChars, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The caret is left at the end of the kept text.
    box->setTextCursor(cursor);
}

void Review::submitComment()
{
    const QString majorText = ui->textEdit->toPlainText();
    const QString assistantText = ui->textEdit_2->toPlainText();
    // Both lengths are checked before anything is written into m_commentData.
    if (majorText.size() > kMaxCommentChars || assistantText.size() > kMaxCommentChars) {
        ShowNote(QStringLiteral("超过300字了"));
        return;
    }
    m_commentData.major_teacher_content = majorText;
    m_commentData.assistant_teacher_content = assistantText;
    if (m_commentData.major_teacher_star <= 0) {
        ShowNote(QStringLiteral("请选择主讲老师满意度"));
        return;
    }
    const bool assistantShown = !ui->widget_assistant->isHidden();
    if (assistantShown && m_commentData.assistant_teacher_star <= 0) {
        ShowNote(QStringLiteral("请选择辅导老师满意度"));
        return;
    }
    // A hidden assistant row always sends star 0.
    if (!assistantShown)
        m_commentData.assistant_teacher_star = 0;

    ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;
    m_commentData.student_lesson_token = lesson->student_lesson_token;
    m_commentData.student_course_id = lesson->student_course_id;
    // is_anonymous is always "2".
    m_commentData.is_anonymous = QStringLiteral("2");

    const QJsonObject body = m_commentData.ToJson();
    ZLOG << body;
    const QString url = context->m_confJson.value(QStringLiteral("AddLessonComment")).toString();
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigPost(context->token(), url, body, NetType::AddLessonCommentEvent);
    // Blocks a second post while waiting; only a later star click enables it again, through
    // updateStars.
    ui->sendMsgBtn->setEnabled(false);
}

void Review::handleCommentResult(const QByteArray &byNetRes, int isErr)
{
    // An empty or non-object body leaves head as constructed; success needs both isErr 0 and
    // status_code 200.
    QBaseEntity head;
    if (!byNetRes.isEmpty()) {
        const QJsonObject reply = jsonObjectFromBytes(byNetRes);
        if (!reply.isEmpty())
            head.AnalyzeResponseHead(reply);
    }
    if (isErr != 0 || head.status_code != 200) {
        ZLOG << "评价失败 -- 错误码：" << isErr << " -- status_code:" << head.status_code << " -- " << head.message;
        ShowNote(QStringLiteral("评价失败"));
        return;
    }

    // A child of the review: its place is in the review's coordinates, so on
    // screen it lies at the review's x + (width - card) / 2 and y + 171.
    auto *result = new QCommentResult(this);
    result->setAttribute(Qt::WA_TranslucentBackground);
    addCardShadow(result->ui->frame_comment_result);
    result->ui->label_coin_img->setPixmap(
        QPixmap(QThemePath::instance()->resourcePath(QStringLiteral("coin"), QStringLiteral("png"))));
    result->setWindowFlags(result->windowFlags() | Qt::WindowStaysOnTopHint);
    result->move((width() - result->ui->frame_comment_result->width()) / 2, kResultOffsetYPx);
    result->show();
    result->raise();

    // The QPointer covers the card being deleted before the timer fires; with this as context, the
    // timer never fires after the review is gone.
    const QPointer<QCommentResult> shown(result);
    QTimer::singleShot(kResultMs, this, [this, shown] {
        if (shown) {
            shown->accept();
            shown->deleteLater();
        }
        accept();
    });
}

void Review::handleWebPhoto(QByteArray byNetRes, int iErr, int iIdx)
{
    Q_UNUSED(iErr)
    QLabel *label = nullptr;
    // Any index other than 1 or 2 is dropped.
    if (iIdx == kMajorIndex)
        label = ui->label_MajorImg;
    else if (iIdx == kAssistantIndex)
        label = ui->label_AssistantImg;
    if (!label)
        return;

    QPixmap picture;
    // An empty reply falls back to the theme logo.
    if (byNetRes.isEmpty())
        picture.load(QThemePath::instance()->resourcePath(QStringLiteral("logo"), QStringLiteral("png")));
    else
        picture.loadFromData(byNetRes);
    // A circle as wide as the label, cut from the picture's centred square.
    label->setPixmap(CommonHelper::getRoundPixmap(picture, label->width() / 2));
}

void Review::ShowNote(const QString &text)
{
    // Each call makes a new note, so notes from quick repeated calls can overlap; each one closes
    // 3000 ms after it appears.
    auto *note = new SampleNoteFrame(this);
    note->label()->setText(text);
    note->showOnWidget(this);
    note->raise();
    ZLOG << text;
    const QPointer<SampleNoteFrame> shown(note);
    QTimer::singleShot(kNoteMs, this, [shown] {
        if (shown) {
            shown->accept();
            shown->deleteLater();
        }
    });
}

} // namespace zorv
