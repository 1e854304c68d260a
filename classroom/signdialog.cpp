/*
 * Runs the roll-call card: buildForm lays out the background, the teacher line, the hidden
 * confirmation picture and the sign button, and setSignInfo stores the event and fills the line. A
 * click calls handleSign, which submits at most once per dialog a JSON body built from the current
 * lesson and the event's sign id, posting it to the configured "Sign" URL through the dialog's own
 * client. handleSignReply reads status_code: anything but 200 accepts the card and shows a modal
 * toast, while 200 swaps the card for a confirmation picture that grows over the window, with the
 * award sound when points were granted.
 */
#include "classroom/signdialog.h"

#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include "classroom/classroomresources.h"
#include "classroom/labelfit.h"
#include "common/label.h"
#include "common/notedialog.h"
#include "common/soundout.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qbaseentity.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

namespace zorv {

QJsonObject QSignSubmit::ToJson() const
{
    // Keys follow the request's field names; values are sent as the strings held, empty ones
    // included.
    return QJsonObject{{QStringLiteral("lesson_id"), lesson_id},
                       {QStringLiteral("sign_id"), sign_id},
                       {QStringLiteral("student_lesson_token"), student_lesson_token},
                       {QStringLiteral("student_course_id"), student_course_id}};
}

SignDialog::SignDialog()
    : FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
    , m_pHttp(new QHttpClient)
    , m_soundEffect(SoundOut::create(SoundOut::Kind::Effect))
{
    initClassroomResources();
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    buildForm();
    connect(ui->btnSign, &Label::clicked, this, &SignDialog::handleSign);
    // Only the body is used; the two int arguments of SigSign are ignored.
    connect(m_pHttp, &QHttpClient::SigSign, this, [this](const QByteArray &body, int, int) { handleSignReply(body); });
    connect(this, &SignDialog::SigAccptSign, this, &QDialog::accept);
    ui->signOk->hide();
    setWindowTitle(QStringLiteral("Vantrel"));
}

SignDialog::~SignDialog()
{
    // The client is created without a parent, so the dialog deletes it itself.
    delete m_pHttp;
}

void SignDialog::buildForm()
{
    resize(464, 460);
    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setGeometry(20, 0, 431, 460);
    ui->label->setPixmap(classroomPixmap(QStringLiteral(":/icon/playres/signbackground.png")));
    ui->label->setScaledContents(true);

    ui->labelTName = new QLabel(this);
    ui->labelTName->setObjectName(QStringLiteral("labelTName"));
    ui->labelTName->setGeometry(39, 110, 351, 33);
    QFont nameFont(QStringLiteral("PingFang SC"));
    nameFont.setBold(true);
    ui->labelTName->setFont(nameFont);
    ui->labelTName->setAlignment(Qt::AlignCenter);
    ui->labelTName->setStyleSheet(QStringLiteral("font-size:24px;font-weight:bold;color:white;"));
    // Style sheets know no text shadow: 0 3 px, blur 6 px, black at 16 %.
    auto *shadow = new QGraphicsDropShadowEffect(ui->labelTName);
    shadow->setOffset(0, 3);
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 41));
    ui->labelTName->setGraphicsEffect(shadow);

    ui->signOk = new QLabel(this);
    ui->signOk->setObjectName(QStringLiteral("signOk"));
    // Starts as a 10 x 10 dot near the card's centre; handleSignReply grows it from this
    // rectangle.
    ui->signOk->setGeometry(230, 230, 10, 10);
    ui->signOk->setPixmap(classroomPixmap(QStringLiteral(":/icon/playres/signok.png")));
    ui->signOk->setScaledContents(true);

    ui->btnSign = new Label(this);
    ui->btnSign->setObjectName(QStringLiteral("btnSign"));
    ui->btnSign->setGeometry(180, 320, 111, 101);
    ui->btnSign->setPixmap(classroomPixmap(QStringLiteral(":/icon/playres/signbtn.png")));
    ui->btnSign->setScaledContents(true);
    ui->btnSign->setCursor(Qt::PointingHandCursor);
}

void SignDialog::setSignInfo(const QJsonObject &signInfo)
{
    m_signInfo = signInfo;
    // A missing or non-text teacher_name gives an empty name, leaving only the suffix.
    ui->labelTName->setText(signInfo.value(QStringLiteral("teacher_name")).toString() + tr("开始点名啦"));
    // A long name spreads over the card's orange head, clear of its rounded edges.
    fitLabelText(ui->labelTName, QRect(32, 100, 407, 50));
}

void SignDialog::handleSign()
{
    if (m_bSubmitted)
        return;
    // The flag is set before the empty-event check, so even a click with no event blocks every
    // later submit.
    m_bSubmitted = true;
    if (m_signInfo.isEmpty()) {
        qDebug() << "json data is empty.";
        return;
    }
    ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;
    QSignSubmit submit;
    submit.lesson_id = lesson->lesson_id;
    // A sign id that is not text is sent empty.
    submit.sign_id = m_signInfo.value(QStringLiteral("sign_id")).toString();
    submit.student_lesson_token = lesson->student_lesson_token;
    submit.student_course_id = lesson->student_course_id;
    const QString url = context->m_confJson.value(QStringLiteral("Sign")).toString();
    // startThread is called before every post; SigPost then carries the token, URL, body and
    // request kind.
    m_pHttp->http()->startThread();
    emit m_pHttp->http()->SigPost(context->token(), url, submit.ToJson(), NetType::Sign);
}

void SignDialog::handleSignReply(const QByteArray &body)
{
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const int status = jsonValueToInt(reply.value(QStringLiteral("status_code")));
    ZLOG << "sign reply status:" << status;
    // Hides the window 3 s after the reply; bound to the dialog, so a dialog
    // deleted meanwhile is never reached.
    QTimer::singleShot(m_hideAfterReplyMs, this, &SignDialog::SigAccptSign);

    if (status != 200) {
        // On failure the card is accepted at once; the timer started above still emits
        // SigAccptSign later, reaching accept() a second time.
        accept();
        auto *toast = new NoteDialog;
        toast->setText(QStringLiteral("网络异常"));
        toast->moveToParentCenter(this);
        toast->m_timer.start(m_toastTickMs);
        // exec() shows it; shown before, it would not become modal.
        toast->exec();
        return;
    }

    ui->btnSign->hide();
    ui->label->hide();
    ui->signOk->show();
    ui->labelTName->hide();
    const QJsonValue points = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("integral_num"));
    const QString pointsText = points.isString() ? points.toString() : QString();
    QThemePath *theme = QThemePath::instance();
    // Points count only when sent as a non-empty string other than "0". Example: "5" plays
    // get_award.wav and shows img_register, while 5 as a JSON number, an absent value or "0" shows
    // signok.
    if (!pointsText.isEmpty() && pointsText != QLatin1String("0")) {
        const QString sound = ServerContext::instance()->m_effectsDir + QStringLiteral("/get_award.wav");
        // A sound that fails to load is skipped; the picture still changes.
        if (m_soundEffect->setSource(sound)) {
            m_soundEffect->setVolume(kSoundVolume);
            m_soundEffect->play(1);
        }
        ui->signOk->setPixmap(QPixmap(theme->resourcePath(QStringLiteral("img_register"), QStringLiteral("png"))));
    } else {
        ui->signOk->setPixmap(QPixmap(theme->resourcePath(QStringLiteral("signok"), QStringLiteral("png"))));
    }
    auto *grow = new QPropertyAnimation(ui->signOk, "geometry", this);
    grow->setDuration(kGrowMs);
    grow->setEasingCurve(QEasingCurve::InCubic);
    grow->setStartValue(QRect(230, 230, 10, 10));
    // Grows from the 10 x 10 dot at (230,230) to 464 x 392 at (0,50) over kGrowMs; InCubic starts
    // slow and speeds up, and the animation deletes itself when done.
    grow->setEndValue(QRect(0, 50, 464, 392));
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zorv
