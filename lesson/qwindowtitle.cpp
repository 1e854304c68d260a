/*
 * Builds the lesson title bar and runs its eye-care switch. Button clicks become the four
 * navigation signals: each minimise and maximise pair feeds one signal, while close and go-back
 * pass through handlers that first restore the normal screen gamma. handleGamma changes the screen
 * ramp and the stored choice in the server context together, and m_gammaOn tracks what the screen
 * shows.
 */
#include "lesson/qwindowtitle.h"

#include "ui_qwindowtitle.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "lesson/frame/lessonresources.h"
#include "playback/playbackresources.h"
#include "services/screengamma.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTitleResources()
{
    Q_INIT_RESOURCE(lessontitle);
}

namespace zorv {

namespace {
// The screen's normal ramp and the warm eye-care tint.
constexpr unsigned short kNormalGammaScale = 255;
constexpr int kNormalGammaLevel = 0;
constexpr unsigned short kWarmGammaScale = 220;
constexpr int kWarmGammaLevel = 220;
} // namespace

QWindowTitle::QWindowTitle(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QWindowTitle)
{
    initLessonResources();
    initPlaybackResources();
    // A function-local static makes the resource registration run once per process, however many
    // title bars are built.
    static const bool registered = [] {
        registerTitleResources();
        return true;
    }();
    Q_UNUSED(registered);
    ui->setupUi(this);

    connect(ui->gobackBtn, &QPushButton::clicked, this, &QWindowTitle::handleGoBackMain);
    connect(ui->minBtn, &QPushButton::clicked, this, &QWindowTitle::SigMinPlayWnd);
    connect(ui->minBtnPri, &QPushButton::clicked, this, &QWindowTitle::SigMinPlayWnd);
    connect(ui->maxBtnWndTitle, &QPushButton::clicked, this, &QWindowTitle::SigMaxPlayWnd);
    connect(ui->maxBtnPri, &QPushButton::clicked, this, &QWindowTitle::SigMaxPlayWnd);
    connect(ui->closeBtn, &QPushButton::clicked, this, &QWindowTitle::handleClosePlayWnd);
    connect(ui->closeBtnPri, &QPushButton::clicked, this, &QWindowTitle::handleClosePlayWnd);
    connect(ui->btnGamma, &QPushButton::clicked, this, &QWindowTitle::handleGamma);

    QPublicPlayer::setThemeButtonIcon(ui->gobackBtn, QStringLiteral("backb"));
    QPublicPlayer::setThemeButtonIcon(ui->minBtn, QStringLiteral("MinT"));
    QPublicPlayer::setThemeButtonIcon(ui->maxBtnWndTitle, QStringLiteral("MaxT"));
    QPublicPlayer::setThemeButtonIcon(ui->closeBtn, QStringLiteral("closeT"));
    QPublicPlayer::setThemeButtonIcon(ui->minBtnPri, QStringLiteral("minPri"));
    QPublicPlayer::setThemeButtonIcon(ui->maxBtnPri, QStringLiteral("maxPri"));
    QPublicPlayer::setThemeButtonIcon(ui->closeBtnPri, QStringLiteral("closePri"));
    QPublicPlayer::setThemeButtonIcon(ui->btnGamma, QStringLiteral("gammy-gy"));

    setWindowFlags(Qt::FramelessWindowHint);
    ui->minBtn->show();
    ui->maxBtnWndTitle->show();
    ui->closeBtn->show();
    ui->minBtnPri->show();
    ui->maxBtnPri->show();
    ui->closeBtnPri->show();

    // Run the switch once from the opposite state: it applies the stored choice.
    ServerContext *context = ServerContext::instance();
    m_gammaOn = !context->isGammaOn();
    // Example: a stored choice of on sets m_gammaOn to false, so handleGamma takes the warm
    // branch, stores on again and leaves m_gammaOn true.
    handleGamma();

    // All six buttons were shown above, and one set of three is hidden here. A teach_type of "2"
    // keeps the Pri set; any other value, or missing lesson info, keeps the plain set.
    if (context->m_lessonInfo && context->m_lessonInfo->teach_type == QLatin1String("2")) {
        ui->minBtn->hide();
        ui->maxBtnWndTitle->hide();
        ui->closeBtn->hide();
    } else {
        ui->minBtnPri->hide();
        ui->maxBtnPri->hide();
        ui->closeBtnPri->hide();
    }
}

QWindowTitle::~QWindowTitle()
{
    delete ui;
}

// The branch follows m_gammaOn before the flip: on means switch to the normal ramp and store off,
// and off means switch to the warm ramp and store on. The flag is inverted last, so after the call
// it matches the screen.
void QWindowTitle::handleGamma()
{
    ServerContext *context = ServerContext::instance();
    if (m_gammaOn) {
        setScreenGamma(kNormalGammaScale, kNormalGammaLevel);
        QPublicPlayer::setThemeButtonIcon(ui->btnGamma, QStringLiteral("gammy-gy"));
        context->setGammaOn(false);
    } else {
        setScreenGamma(kWarmGammaScale, kWarmGammaLevel);
        QPublicPlayer::setThemeButtonIcon(ui->btnGamma, QStringLiteral("gammy-gn"));
        context->setGammaOn(true);
    }
    m_gammaOn = !m_gammaOn;
}

// Neither m_gammaOn nor the stored choice changes here, so the next title bar built applies the
// stored tint again.
void QWindowTitle::handleClosePlayWnd()
{
    setScreenGamma(kNormalGammaScale, kNormalGammaLevel);
    emit SigClosePlayWnd();
}

void QWindowTitle::handleGoBackMain()
{
    setScreenGamma(kNormalGammaScale, kNormalGammaLevel);
    emit SigGoBackMain();
}

} // namespace zorv
