/*
 * Hosts a lesson in a frameless window whose geometry follows the screen state shared through the
 * server context. The constructor applies the stored state; the title bar's buttons, the lesson
 * form's signals and restoring from minimised then move the window between normal, full screen and
 * minimised, showing or hiding the system task bar as they go. A 100 ms timer polls that state and
 * the cursor. In normal or minimised state the title bar stays in its layout; in full screen it is
 * lifted out once and floated over the top band while the cursor is there. During a live quiz the
 * minimise and toggle actions are refused.
 */
#include "lesson/qvidedlg.h"

#include "ui_qvidedlg.h"
#include "ui_qwindowtitle.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "lesson/qwindowtitle.h"
#include "lesson/videoform.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"

#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QTimer>

namespace zorv {

namespace {
// Period of the title-bar poll: the constructor starts m_timer at this rate, and each tick runs
// handleTitleTick.
constexpr int kTitleTickMs = 100;
// The title bar's height: the band at the top of the screen that shows it in
// full screen.
constexpr int kTitleHeightPx = 40;
} // namespace

QVideDlg::QVideDlg(QWidget *parent)
    : FramelessWindowWidget(parent)
    , ui(new Ui::QVideDlg)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setMouseTracking(true);

    ui->setupUi(this);
    setMouseTracking(true);
    m_timer = new QTimer(this);
    // Both are created without a parent. Adding them to the form's layouts below puts them inside
    // this window, and the destructor deletes both explicitly.
    m_title = new QWindowTitle;
    m_videoForm = new VideoForm;

    // m_wndRect is read after the minimum is set, so the base geometry is at least 1280 by 760.
    setMinimumSize(1280, 760);
    m_wndRect = QRect(0, 0, width(), height());
    // Without a screen, 1920 by 1080 is assumed. Only the width and height are kept, so base and
    // full-screen geometries are placed from (0, 0), not from the screen's own position.
    const QRect screenGeometry = screen() ? screen()->geometry() : QRect(0, 0, 1920, 1080);
    m_screenRect = QRect(0, 0, screenGeometry.width(), screenGeometry.height());

    ui->gridLayoutTitle->addWidget(m_title);
    ui->gridLayout->addWidget(m_videoForm);

    connect(m_title, &QWindowTitle::SigMaxPlayWnd, this, &QVideDlg::handleMaxWnd);
    connect(m_title, &QWindowTitle::SigMinPlayWnd, this, &QVideDlg::handleMinWnd);
    connect(m_title, &QWindowTitle::SigGoBackMain, this, &QVideDlg::handleCloseEff);
    connect(m_title, &QWindowTitle::SigClosePlayWnd, this, &QVideDlg::handleCloseEff);
    connect(m_videoForm, &VideoForm::SigMouseDoubleClick, this, &QVideDlg::handleMouseDoubleClick);
    connect(m_videoForm, &VideoForm::SigFullScreen, this, qOverload<>(&QVideDlg::handleFullScreen));
    connect(m_videoForm, &VideoForm::SigAllFullScreen, this, &QVideDlg::handleAllFullScreen);
    connect(m_videoForm, &VideoForm::SigClose, this, &QVideDlg::handleClose);
    connect(m_videoForm, &VideoForm::SigTitleText, this, &QVideDlg::handleSetTitleText);
    connect(m_timer, &QTimer::timeout, this, &QVideDlg::handleTitleTick);

    // The stored state is applied only outside a live quiz. State 0 opens centred at base size,
    // state 2 opens at full screen with the task bar hidden, and any other state leaves the
    // geometry as it is.
    if (m_videoForm && !m_videoForm->m_inLiveQuiz) {
        const int state = ServerContext::instance()->m_screenState;
        if (state == ScreenNormal) {
            ServerContext::showTaskBar();
            setGeometry(baseGeometry());
        } else if (state == ScreenMaximized) {
            ServerContext::hideTaskBar();
            setGeometry(fullScreenGeometry());
        }
        m_videoForm->handleScreenType();
    }

    m_timer->start(kTitleTickMs);
    setWindowTitle(QStringLiteral("Vantrel"));

    // One "screen" event per window with the screen size, e.g. "iw:1920 -- ih:1080".
    QTrackData track;
    track.eventName = QStringLiteral("screen");
    track.properties.setString(QStringLiteral("ScreenPx"), QStringLiteral("iw:%1 -- ih:%2")
                                                               .arg(m_screenRect.width())
                                                               .arg(m_screenRect.height()));
    QSensorsManger::instance()->track(track);
}

QVideDlg::~QVideDlg()
{
    // The poll stops first so no tick runs during teardown. The title bar and form are deleted
    // here because a floated title bar has no parent that would delete it.
    m_timer->stop();
    delete m_title;
    m_title = nullptr;
    delete m_videoForm;
    m_videoForm = nullptr;
    delete ui;
}

QRect QVideDlg::baseGeometry() const
{
    // Centres the base rectangle. Example: a 1920 by 1080 screen and a 1280 by 760 window give
    // (320, 160). qAbs keeps the offset non-negative when the window is larger than the screen,
    // e.g. a 720 high screen still gives y = 20.
    const int x = qAbs(m_screenRect.width() - m_wndRect.width()) / 2;
    const int y = qAbs(m_screenRect.height() - m_wndRect.height()) / 2;
    return QRect(x, y, m_wndRect.width(), m_wndRect.height());
}

QRect QVideDlg::fullScreenGeometry() const
{
    // One pixel shorter than the screen, using the screen size as it was when the window was
    // built.
    return QRect(0, 0, m_screenRect.width(), m_screenRect.height() - 1);
}

bool QVideDlg::inQuiz() const
{
    return m_videoForm && m_videoForm->m_inLiveQuiz;
}

// State 3 is recorded only on a real change, but the task bar is shown in every case that gets
// past the quiz check.
void QVideDlg::handleMinWnd()
{
    if (!m_videoForm || inQuiz())
        return;
    if (!isMinimized()) {
        setWindowState(Qt::WindowMinimized);
        ServerContext::instance()->m_screenState = ScreenMinimized;
    }
    ServerContext::showTaskBar();
}

// Toggles through the double-click path, then passes false to the form. handleFullScreen passes
// true, and FullScreen passes the caller's value.
void QVideDlg::handleMaxWnd()
{
    if (!m_videoForm || inQuiz())
        return;
    handleMouseDoubleClick();
    m_videoForm->handleFullScreen(false);
}

// The toggle is keyed on the shared state. From normal or minimised it goes to full screen (state
// 1) and hides the task bar, the title bar and its container. From full or maximised it returns to
// the centred base size and docks the title bar again. Either way the title counts as docked
// afterwards, so the next tick in the top band lifts it out anew.
void QVideDlg::handleMouseDoubleClick()
{
    if (!m_videoForm || inQuiz())
        return;
    ZLOG << "进入 handleFullScreen 。";
    ServerContext *context = ServerContext::instance();
    const int state = context->m_screenState;
    if (state != ScreenFull && state != ScreenMaximized) {
        context->m_screenState = ScreenFull;
        ServerContext::hideTaskBar();
        setGeometry(fullScreenGeometry());
        if (m_title)
            m_title->hide();
        ui->widget->hide();
    } else {
        context->m_screenState = ScreenNormal;
        ServerContext::showTaskBar();
        setGeometry(baseGeometry());
        dockTitle();
        if (m_title)
            m_title->show();
        ui->widget->show();
    }
    m_titleDetached = false;
    m_videoForm->handlePKdlg();
    ZLOG << "handleFullScreen 完成。";
}

void QVideDlg::handleFullScreen()
{
    if (!m_videoForm || inQuiz())
        return;
    handleMouseDoubleClick();
    m_videoForm->handleFullScreen(true);
}

void QVideDlg::FullScreen(bool bSur)
{
    if (!m_videoForm || inQuiz())
        return;
    handleMouseDoubleClick();
    m_videoForm->handleFullScreen(bSur);
}

// handleGoHome, handleClose and handleCloseEff all emit the form's SigGoHome. The first then hides
// this window, the second closes it, and the third leaves it as it is.
void QVideDlg::handleGoHome()
{
    if (!m_videoForm)
        return;
    emit m_videoForm->SigGoHome();
    hide();
}

void QVideDlg::handleClose()
{
    if (!m_videoForm)
        return;
    emit m_videoForm->SigGoHome();
    close();
}

void QVideDlg::handleSetTitleText(QString szText)
{
    if (!m_videoForm || !m_title)
        return;
    ZLOG << "设置标题信息 :" << szText;
    m_title->ui->lessonNameTable->setText(szText + QStringLiteral("  "));
}

// The title bar is hidden and the poll stopped only when a title bar exists, while HideTitle stops
// the poll in every case. Once the timer stops, no tick shows the title bar again.
void QVideDlg::DeletePlayer()
{
    if (!m_videoForm)
        return;
    m_videoForm->DeletePlayer();
    if (m_title) {
        m_title->hide();
        m_timer->stop();
    }
}

void QVideDlg::HideTitle()
{
    if (!m_videoForm)
        return;
    if (m_title)
        m_title->hide();
    m_timer->stop();
}

void QVideDlg::handleCloseEff()
{
    if (!m_videoForm)
        return;
    emit m_videoForm->SigGoHome();
}

// Unlike the toggles, this forces full screen from any state and is not refused during a quiz. The
// task bar is left alone while the window is minimised.
void QVideDlg::handleAllFullScreen()
{
    if (!m_videoForm)
        return;
    ServerContext::instance()->m_screenState = ScreenFull;
    if (!isMinimized())
        ServerContext::hideTaskBar();
    setGeometry(fullScreenGeometry());
    if (m_title)
        m_title->hide();
    ui->widget->hide();
    m_titleDetached = false;
    m_videoForm->handleFullScreen(true);
}

void QVideDlg::dockTitle()
{
    // Only a title bar that floats (or was taken out) is put back: adding it
    // again while it sits in the layout would only move it around.
    if (m_title && ui->gridLayoutTitle->indexOf(m_title) < 0)
        ui->gridLayoutTitle->addWidget(m_title);
}

// In normal or minimised state, each tick re-docks and shows the title bar. Otherwise the global
// cursor height decides. Example: at y = 30 the title bar floats over the top band; at y = 41 both
// it and its container hide. A y of 40 still counts as inside.
void QVideDlg::handleTitleTick()
{
    if (!m_title)
        return;
    const int state = ServerContext::instance()->m_screenState;
    if (state == ScreenNormal || state == ScreenMinimized) {
        dockTitle();
        ui->widget->show();
        m_title->show();
        return;
    }
    if (QCursor::pos().y() > kTitleHeightPx) {
        m_title->hide();
        ui->widget->hide();
        return;
    }
    ui->widget->hide();
    // Lifted out only once per full-screen spell. The title bar becomes a parentless, transparent
    // window, one band tall and as wide as the screen, and m_titleDetached stops later ticks from
    // repeating this.
    if (!m_titleDetached) {
        m_title->setStyleSheet(QStringLiteral("background:transparent;"));
        ui->gridLayoutTitle->removeWidget(m_title);
        m_title->setParent(nullptr);
        m_title->setGeometry(0, 0, m_screenRect.width(), kTitleHeightPx);
        m_titleDetached = true;
    }
    m_title->raise();
    m_title->show();
    ZLOG << "显示标题栏 -- 窗体状态：" << state;
}

// Acts only when the window returns to the plain state, e.g. restored from minimised. During a
// quiz the task bar is hidden again for full or maximised state and nothing else changes.
// Otherwise the state becomes normal, the task bar returns and the window is centred at base size.
void QVideDlg::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange || windowState() != Qt::WindowNoState)
        return;
    if (inQuiz()) {
        const int state = ServerContext::instance()->m_screenState;
        if (state == ScreenFull || state == ScreenMaximized)
            ServerContext::hideTaskBar();
        return;
    }
    if (!m_videoForm)
        return;
    ServerContext::instance()->m_screenState = ScreenNormal;
    ServerContext::showTaskBar();
    setGeometry(baseGeometry());
}

} // namespace zorv
