/*
 * Runs the vote card: setVoteInfo parses the event into QVoteData, adds one styled button per
 * option to voteLayout and sizes the window from the option count. Choosing an option restyles it
 * and enables submit; submitVote disables submit again, fills QVoteAnswer from the current lesson,
 * the vote id and the chosen button's "val" property, and posts it to the configured "AddVote"
 * URL. handleVoteReply reads the response head, opens a VoteResultWnd with the success or failure
 * picture and accepts the card. paintEvent draws the header picture and a white rounded body under
 * it.
 */
#include "classroom/votedialog.h"

#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "classroom/classroomresources.h"
#include "classroom/voteresultwnd.h"
#include "common/commonhelper.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qbaseentity.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

namespace zorv {

namespace {

constexpr int kWidth = 390;
constexpr int kHeaderHeight = 182;
// The body starts 13 px above the header's bottom (169 against 182), so the white panel overlaps
// the picture's lower edge.
constexpr int kBodyTop = 169;
constexpr int kCornerRadius = 8;

} // namespace

VoteDialog::VoteDialog(const QString &backgroundPath)
    : FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
    , m_httpClient(new QHttpClient)
{
    initClassroomResources();
    buildForm();
    m_background.load(backgroundPath);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow surrounds the whole window: 30 px blur, no offset, black at alpha 50 of 255.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(30);
    setGraphicsEffect(shadow);

    CommonHelper::setButtonIMG(ui->closeBtn, QStringLiteral("close2"));
    connect(ui->closeBtn, &QPushButton::clicked, this, &QDialog::accept);
    ui->sendBtn->setEnabled(false);
    connect(ui->sendBtn, &QPushButton::clicked, this, &VoteDialog::submitVote);
    connect(m_httpClient, &QHttpClient::SigAddVoteEvent, this,
            [this](const QByteArray &body, int, int) { handleVoteReply(body); });

    // Until setVoteInfo runs, the height is the default 544 px.
    setFixedSize(kWidth, m_height);
    setWindowTitle(QStringLiteral("Vantrel"));
    // Added to the current flags, as setWindowFlags replaces all of them.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

VoteDialog::~VoteDialog()
{
    delete m_httpClient;
}

void VoteDialog::buildForm()
{
    resize(449, 579);
    ui->sendBtn = new QPushButton(QStringLiteral("提交"), this);
    ui->sendBtn->setObjectName(QStringLiteral("sendBtn"));
    ui->sendBtn->setGeometry(124, 474, 140, 40);
    ui->sendBtn->setStyleSheet(QStringLiteral(
        "QPushButton{min-width:140px;max-width:140px;min-height:40px;max-height:40px;"
        "background:rgba(8,188,149,1);border-radius:20px;font-size:16px;font-family:微软雅黑;"
        "font-weight:bold;color:white;}"
        "QPushButton:disabled{background:rgba(192,196,204,1);}"));

    ui->closeBtn = new QPushButton(this);
    ui->closeBtn->setObjectName(QStringLiteral("closeBtn"));
    ui->closeBtn->setGeometry(348, 134, 26, 26);
    ui->closeBtn->setStyleSheet(QStringLiteral("width:24px;height:24px;background:transparent;"));

    ui->voteWidget = new QWidget(this);
    ui->voteWidget->setObjectName(QStringLiteral("voteWidget"));
    ui->voteWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ui->voteWidget->setGeometry(40, 192, 310, 300);
    ui->voteLayout = new QVBoxLayout(ui->voteWidget);
    ui->voteLayout->setObjectName(QStringLiteral("voteLayout"));
}

void VoteDialog::setVoteInfo(const QJsonObject &voteInfo)
{
    m_pVoteData = std::make_unique<QVoteData>();
    m_pVoteData->AnalyzeJosnToEntity(voteInfo);
    const QList<QVoteOption> options = m_pVoteData->getContent();
    const int count = options.size();

    ui->voteLayout->setSpacing(20);
    for (const QVoteOption &option : options) {
        auto *button = new QPushButton(option.option_name);
        button->setStyleSheet(styleVoteNormal);
        // The option id travels in the "val" property and is read back as an int on submit.
        button->setProperty("val", option.option_id);
        ui->voteLayout->addWidget(button);
        // Each button passes itself, so chooseOption knows which one was picked.
        connect(button, &QPushButton::clicked, this, [this, button] { chooseOption(button); });
    }
    // A trailing spacer takes any leftover height under the buttons, keeping them at the top.
    ui->voteLayout->addItem(new QSpacerItem(500, 500, QSizePolicy::Minimum, QSizePolicy::Maximum));

    // Example: 3 options give an area of 49 * 3 + 14 = 161 px.
    const int areaHeight = 49 * count + 14;
    ui->voteWidget->setStyleSheet(
        QStringLiteral("#voteWidget{min-height:%1px;min-width:310px;max-width:310px;}").arg(areaHeight));
    ui->voteWidget->setGeometry(40, 192, 310, areaHeight);

    // The window grows 40 px per option: 3 options give 40 * 3 + 384 = 504 px, placing submit at y
    // 504 - 104 = 400.
    m_height = 40 * count + 384;
    ui->sendBtn->setGeometry(124, m_height - 104, 140, 40);
    setFixedSize(kWidth, m_height);
}

void VoteDialog::chooseOption(QPushButton *button)
{
    if (m_pSelectedBtn)
        m_pSelectedBtn->setStyleSheet(styleVoteNormal);
    m_pSelectedBtn = button;
    button->setStyleSheet(styleVoteChosen);
    ui->sendBtn->setEnabled(true);
}

void VoteDialog::submitVote()
{
    // Disabled first, so repeated clicks send once; only choosing an option enables it again.
    ui->sendBtn->setEnabled(false);
    if (!m_pVoteData || !m_pSelectedBtn)
        return;
    ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;
    m_voteAnswer.teacher_vote_id = m_pVoteData->vote_id;
    m_voteAnswer.vote_value = m_pSelectedBtn->property("val").toInt();
    // Lesson fields are held as text; text that is not a number converts to 0.
    m_voteAnswer.lesson_id = lesson->lesson_id.toInt();
    m_voteAnswer.student_course_id = lesson->student_course_id.toInt();
    m_voteAnswer.student_lesson_token = lesson->student_lesson_token;
    const QString url = context->m_confJson.value(QStringLiteral("AddVote")).toString();
    m_httpClient->http()->startThread();
    emit m_httpClient->http()->SigPost(context->token(), url, m_voteAnswer.ToJson(), NetType::AddVoteEvent);
}

void VoteDialog::handleVoteReply(const QByteArray &body)
{
    QBaseEntity head;
    head.AnalyzeResponseHead(QJsonDocument::fromJson(body).object());
    // The result window is shown before the card is accepted and has no parent, so it outlives the
    // card.
    ShowNote(head.message, head.status_code);
    ZLOG << head.message;
    accept();
}

void VoteDialog::ShowNote(const QString &message, const int &status)
{
    // Only status 200 picks the success picture; any other code picks the failure picture.
    const QString picture = QThemePath::instance()->resourcePath(
        status == 200 ? QStringLiteral("toupiao_success") : QStringLiteral("toupiao_fail"), QStringLiteral("png"));
    auto *result = new VoteResultWnd(picture);
    result->setWindowTitle(QStringLiteral("Vantrel"));
    result->setWindowFlags(result->windowFlags() | Qt::WindowStaysOnTopHint);
    result->show();
    ZLOG << message << "  --  " << status;
}

void VoteDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // The header is drawn before the clip path is set, so the rounded outline does not clip it.
    painter.drawPixmap(QRect(0, 0, kWidth, kHeaderHeight), m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    painter.setClipPath(rounded);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The white body runs from y 169 to the bottom, clipped to the 8 px rounded outline, and
    // covers the header's lowest 13 px.
    painter.drawRect(QRect(0, kBodyTop, kWidth, m_height));
}

} // namespace zorv
