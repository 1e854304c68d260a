/*
 * Builds the red-packet window from a Look (geometry, artwork, styles) and runs one open per
 * dialog. The first click on the open label starts the auto-close timer and posts the open
 * request. The server reply fills in the amount, unit, hint and name, fits them to the card, swaps
 * in the opened artwork and asks for the teacher's avatar. That avatar reply, or its failure, ends
 * in a round picture or the theme logo. Both requests go through the dialog's own request client
 * and come back through SigOpenRedPacket and SigWebPhoto; a subclass changes only the Look and
 * showOpenedBackground.
 */
#include "classroom/redpacketdialog.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include "classroom/classroomresources.h"
#include "classroom/labelfit.h"
#include "classroom/pagemessage.h"
#include "common/commonhelper.h"
#include "common/label.h"
#include "common/notedialog.h"
#include "common/soundout.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/duetimer.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

namespace zorv {

// The ordinary look, in coordinates of the 431 by 503 window. The background rect starts 30 px
// above the window and runs past its right edge, so the dialog clips the artwork to its own frame.
RedPacketDialog::Look RedPacketDialog::defaultLook()
{
    Look look;
    look.dialogSize = QSize(431, 503);
    look.closeRect = QRect(380, 0, 33, 33);
    look.backgroundRect = QRect(10, -30, 429, 530);
    look.backgroundPicture = QStringLiteral(":/icon/playres/redbackground.png");
    look.openRect = QRect(170, 250, 111, 111);
    look.openPicture = QStringLiteral(":/icon/playres/redopen.png");
    look.openStyleSize = 113;
    look.numberRect = QRect(82, 110, 141, 78);
    look.numberStyle = QStringLiteral("font-size:58px;font-family:\"PingFangSC-Semibold\";color:rgba(190,7,18,1);");
    look.numberAlignment = Qt::AlignRight | Qt::AlignVCenter;
    look.coinRect = QRect(230, 150, 38, 26);
    look.coinStyle = QStringLiteral("font-family:\"PingFang SC\";font-weight:normal;font-size:19px;color:rgba(190,7,18,1);");
    look.lookCoinRect = QRect(154, 190, 144, 22);
    look.avatarRect = QRect(175, 248, 103, 103);
    look.nameRect = QRect(125, 360, 201, 26);
    look.cardRect = QRect(40, 36, 370, 300);
    look.nameBandRect = QRect(118, 351, 213, 44);
    return look;
}

RedPacketDialog::RedPacketDialog()
    : RedPacketDialog(defaultLook())
{
}

// ui must exist before buildForm fills it, and m_pHttp before the connects below use it.
RedPacketDialog::RedPacketDialog(const Look &look)
    : FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
    , m_pHttp(new QHttpClient)
    , m_soundEffect(SoundOut::create(SoundOut::Kind::Effect))
{
    initClassroomResources();
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    buildForm(look);
    connect(ui->btnOpen, &Label::clicked, this, &RedPacketDialog::handleOpen);
    // The two int arguments of the reply are dropped; handleShowCoin judges the reply only by the
    // status code parsed from the body.
    connect(m_pHttp, &QHttpClient::SigOpenRedPacket, this,
            [this](const QByteArray &body, int, int) { handleShowCoin(body); });
    connect(m_pHttp, &QHttpClient::SigWebPhoto, this, &RedPacketDialog::handleWebPhoto);

    // Until a reply arrives only the envelope, the open label and the close button are visible;
    // the avatar label is cleared so no picture shows before requestAvatar's reply.
    ui->lookCoin->hide();
    ui->coin->hide();
    ui->number->hide();
    ui->label_TchImg->clear();
    ui->label_TchImg->hide();
    ui->label_TchName->hide();

    CommonHelper::setButtonIMG(ui->btnClose, QStringLiteral("closerp"));
    connect(ui->btnClose, &QPushButton::clicked, this, &RedPacketDialog::handleClose);
    setWindowTitle(QStringLiteral("Vantrel"));
}

RedPacketDialog::~RedPacketDialog()
{
    // m_pHttp is created without a parent, so the dialog deletes it itself; the widgets in ui are
    // children of the window and go with it.
    delete m_pHttp;
}

// Creates every widget as a child of the dialog in stacking order: siblings created later lie
// above earlier ones, so the background stays at the bottom and the avatar and name on top.
void RedPacketDialog::buildForm(const Look &look)
{
    resize(look.dialogSize);
    // Kept for the fitLabelText calls in handleShowCoin, which run long after the Look argument is
    // gone.
    m_cardRect = look.cardRect;
    m_nameBandRect = look.nameBandRect;

    ui->redBackground = new QLabel(this);
    ui->redBackground->setObjectName(QStringLiteral("redBackground"));
    ui->redBackground->setGeometry(look.backgroundRect);
    // Only the primary look pins the background's size.
    if (look.fixedBackground)
        ui->redBackground->setFixedSize(look.backgroundRect.size());
    ui->redBackground->setPixmap(classroomPixmap(look.backgroundPicture));
    ui->redBackground->setScaledContents(true);

    ui->btnOpen = new Label(this);
    ui->btnOpen->setObjectName(QStringLiteral("btnOpen"));
    ui->btnOpen->setGeometry(look.openRect);
    ui->btnOpen->setPixmap(classroomPixmap(look.openPicture));
    ui->btnOpen->setScaledContents(true);
    ui->btnOpen->setCursor(Qt::PointingHandCursor);
    // openStyleSize reaches only the style sheet; the label's real size comes from openRect (111
    // px square in both looks).
    ui->btnOpen->setStyleSheet(QStringLiteral("width:%1px;height:%1px;background:transparent;").arg(look.openStyleSize));

    // Shows "0" until a successful reply sets the amount.
    ui->number = new QLabel(QStringLiteral("0"), this);
    ui->number->setObjectName(QStringLiteral("number"));
    ui->number->setGeometry(look.numberRect);
    ui->number->setStyleSheet(look.numberStyle);
    ui->number->setAlignment(look.numberAlignment);

    ui->coin = new QLabel(this);
    ui->coin->setObjectName(QStringLiteral("coin"));
    ui->coin->setGeometry(look.coinRect);
    ui->coin->setFixedSize(look.coinRect.size());
    ui->coin->setStyleSheet(look.coinStyle);
    ui->coin->setAlignment(look.coinAlignment);

    ui->lookCoin = new QLabel(this);
    ui->lookCoin->setObjectName(QStringLiteral("lookCoin"));
    ui->lookCoin->setGeometry(look.lookCoinRect);
    ui->lookCoin->setFixedSize(look.lookCoinRect.size());
    ui->lookCoin->setStyleSheet(QStringLiteral("font-size:16px;font-family:\"PingFang SC\";color:rgba(207,126,130,1);"));

    ui->btnClose = new QPushButton(this);
    ui->btnClose->setObjectName(QStringLiteral("btnClose"));
    ui->btnClose->setGeometry(look.closeRect);
    ui->btnClose->setFlat(true);

    ui->label_TchImg = new QLabel(this);
    ui->label_TchImg->setObjectName(QStringLiteral("label_TchImg"));
    ui->label_TchImg->setGeometry(look.avatarRect);
    ui->label_TchImg->setFixedSize(look.avatarRect.size());

    ui->label_TchName = new QLabel(this);
    ui->label_TchName->setObjectName(QStringLiteral("label_TchName"));
    ui->label_TchName->setGeometry(look.nameRect);
    ui->label_TchName->setMinimumSize(152, 26);
    ui->label_TchName->setAlignment(Qt::AlignCenter);
    ui->label_TchName->setStyleSheet(
        QStringLiteral("font-size:19px;font-family:\"PingFang SC\";font-weight:500;color:white;"));
}

void RedPacketDialog::handleOpen()
{
    // A second click does nothing, so each dialog sends at most one open request and starts one
    // auto-close timer.
    if (m_bOpened)
        return;
    m_bOpened = true;
    // Hides the window whatever the reply is, and whenever it comes.
    DueTimer::singleShot(m_autoCloseMs, this, [this] { accept(); });

    // The log and the timer come before the empty check, so an empty packet still hides the window
    // after m_autoCloseMs, with nothing posted.
    ZLOG << QJsonDocument(m_redPacket.ToJson()).toJson(QJsonDocument::Compact);
    if (m_redPacket.is_empty) {
        ZLOG << " 红包Json数据为空.";
        return;
    }
    ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;
    // The lesson fields are copied into the packet at click time; a lesson_id that is not a number
    // becomes 0 through toInt.
    m_redPacket.lesson_id = lesson->lesson_id.toInt();
    m_redPacket.student_course_id = lesson->student_course_id;
    m_redPacket.student_lesson_token = lesson->student_lesson_token;

    // course_mode 1 uses the "RedPacket" config entry, and every other mode uses
    // "RecOpenRedPacket"; a missing key gives an empty url.
    const QString url = context->m_confJson
                            .value(lesson->course_mode == 1 ? QStringLiteral("RedPacket")
                                                            : QStringLiteral("RecOpenRedPacket"))
                            .toString();
    ZLOG << "red packet ok url: " << url;
    // startThread is called before each request, as in requestAvatar; the reply reaches
    // handleShowCoin through SigOpenRedPacket.
    m_pHttp->http()->startThread();
    emit m_pHttp->http()->SigPost(context->token(), url, m_redPacket.ToOpenJson(), NetType::OpenRedPacket);
}

void RedPacketDialog::handleShowCoin(QByteArray byNetRes)
{
    QRecordOpenRedPacket reply;
    reply.AnalyzeJosnToEntity(byNetRes);
    ZLOG << "red packet: " << reply.status_code << " -----    开红包结果数据：" << byNetRes;

    // accept runs first, so the red packet is hidden before the toast's exec starts its own event
    // loop; the stack timer then sends SigAccept after m_toastMs.
    if (reply.status_code != 200) {
        accept();
        ZLOG << "红包打开失败" << reply.status_code;
        // A toast of its own that closes after a second; the lesson view may
        // delete this dialog meanwhile, so nothing of it is touched afterwards.
        NoteDialog toast;
        toast.setText(QStringLiteral("网络异常"));
        DueTimer shown(&toast);
        connect(&shown, &DueTimer::timeout, &toast, &NoteDialog::SigAccept);
        shown.start(m_toastMs);
        toast.exec();
        return;
    }

    // Only packet_type "1" means points; any other value, empty included, is shown as coins.
    const bool points = reply.packet_type == QLatin1String("1");
    const QString unit = points ? tr("积分") : tr("Lirmo币");
    ui->coin->setText(unit);
    // A num that is not an integer becomes 0, which later hides the hint and skips the sound.
    const int amount = reply.num.toInt();
    ui->number->setText(QString::number(amount));
    // The avatar arrives later through handleWebPhoto; the label is shown below with its cleared
    // pixmap until then.
    requestAvatar();
    ui->label_TchName->setText(m_redPacket.teacher_name + QStringLiteral("的红包"));
    ui->lookCoin->setText(QStringLiteral("可在我的") + unit + QStringLiteral("中查看"));
    // An amount, unit, hint or name longer than the artwork planned for is shown whole.
    fitLabelText(ui->number, m_cardRect);
    fitLabelText(ui->coin, m_cardRect);
    fitLabelText(ui->lookCoin, m_cardRect);
    fitLabelText(ui->label_TchName, m_nameBandRect);
    showOpenedBackground();
    ui->coin->show();
    ui->number->show();
    ui->label_TchImg->show();
    ui->label_TchName->show();
    ui->btnOpen->hide();

    // Example: num "5" shows "5" with the hint and plays the sound once at volume 0.8, if the file
    // loads; num "0" or "-2" shows the amount without hint or sound.
    if (amount <= 0) {
        ui->lookCoin->hide();
    } else {
        ui->lookCoin->show();
        const QString sound = ServerContext::instance()->m_effectsDir + QStringLiteral("/get_award.wav");
        if (m_soundEffect->setSource(sound)) {
            m_soundEffect->setVolume(kSoundVolume);
            m_soundEffect->play(1);
        }
    }
    ZLOG << "red packet num:" << reply.num;

    // m_pWebView is a QPointer, so a page deleted meanwhile reads as null. Points go into
    // integral_num with coin_num "0", and coins the other way round; the reply's raw num string is
    // sent, not the parsed integer.
    if (m_pWebView) {
        QJsonObject message{{QStringLiteral("oper"), QStringLiteral("lesson-asset")},
                            {QStringLiteral("integral_num"), points ? reply.num : QStringLiteral("0")},
                            {QStringLiteral("coin_num"), points ? QStringLiteral("0") : reply.num}};
        sendJsonToPage(m_pWebView, message);
    } else {
        ZLOG << "m_pWebView is nullptr.......";
    }
}

void RedPacketDialog::requestAvatar()
{
    const QString address = m_redPacket.teacher_avatar;
    ZLOG << "老师头像地址" << address;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // The address comes from room data: only web addresses are fetched, and
    // the lesson's token goes only to the school's own hosts.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ZLOG << "teacher avatar is not a web address; showing the logo";
        showAvatar(QPixmap());
        return;
    }
    // Non-school hosts get only the query already in the address, so the request adds nothing to
    // it.
    const QUrlQuery query = isSchoolUrl(url) ? ServerContext::instance()->m_lessonInfo->ToLessonInfoQuery()
                                             : QUrlQuery(url);
    m_pHttp->http()->startThread();
    emit m_pHttp->http()->SigGet(ServerContext::instance()->token(), address, query, NetType::WebPhoto);
}

void RedPacketDialog::handleWebPhoto(QByteArray byNetRes, int iErr, int iIdx)
{
    Q_UNUSED(iIdx);
    QPixmap picture;
    // A network error, an empty body or undecodable bytes all end as a null pixmap, which
    // showAvatar replaces with the logo.
    if (iErr != 0 || byNetRes.isEmpty() || !picture.loadFromData(byNetRes))
        picture = QPixmap();
    showAvatar(picture);
}

void RedPacketDialog::showAvatar(const QPixmap &picture)
{
    QPixmap shown = picture;
    if (shown.isNull())
        shown.load(QThemePath::instance()->resourcePath(QStringLiteral("logo"), QStringLiteral("png")));
    // The radius is half the label width by integer division: 103 px in the ordinary look gives
    // 51, and 90 px in the primary look gives 45.
    ui->label_TchImg->setPixmap(CommonHelper::getRoundPixmap(shown, ui->label_TchImg->width() / 2));
}

void RedPacketDialog::showOpenedBackground()
{
    // Only the pixmap changes; the label keeps backgroundRect, and scaledContents stretches the
    // opened picture to it.
    ui->redBackground->setPixmap(
        QPixmap(QThemePath::instance()->resourcePath(QStringLiteral("redopenbackground"), QStringLiteral("png"))));
}

void RedPacketDialog::handleClose()
{
    // SigClose is emitted only here, from the close button, before accept; the auto-close and
    // failure paths call accept without it.
    emit SigClose();
    accept();
}

} // namespace zorv
