/*
 * Watches the cursor for a full-screen owner. A 10 ms timer compares the cursor position with the
 * one seen on the last tick, reports entry on each move and reports leaving once it has rested for
 * three seconds, all timed with nowMs. The constructor also measures the screen that shows the
 * main window and sets the shared UI scale from its width. The icon helpers use the theme folder's
 * picture when one exists and fall back to the built-in resource path, and getContextById fills an
 * effect tip's placeholders.
 */
#include "lesson/frame/qpublicplayer.h"

#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace zorv {

namespace {

constexpr int kMouseTickMs = 10;
constexpr qint64 kRestBeforeLeaveMs = 3000;
const QString kBuiltInIcons = QStringLiteral(":/icon/playres/");

QString themedPicturePath(const QString &name)
{
    const QString themed = QThemePath::instance()->themeDir() + name + QStringLiteral(".png");
    if (QFileInfo::exists(themed))
        return themed;
    return kBuiltInIcons + name + QStringLiteral(".png");
}

} // namespace

QPublicPlayer::QPublicPlayer()
{
    m_mouseTimer = new QTimer(this);
    connect(m_mouseTimer, &QTimer::timeout, this, &QPublicPlayer::handleMouseTimer);
    m_mouseTimer->start(kMouseTickMs);
    m_lastCursorPos = QCursor::pos();
    m_lastMoveTime = nowMs();

    ServerContext *context = ServerContext::instance();
    if (context->m_app) {
        QWidget *mainWidget = context->mainWidget();
        QScreen *screen = mainWidget ? mainWidget->screen() : QGuiApplication::primaryScreen();
        // With no screen available, the stored default size stands in as the geometry.
        const QRect geometry = screen ? screen->geometry() : QRect(0, 0, m_screenWidth, m_screenHeight);
        // QRect's right() equals left() + width() - 1, hence the +1: a screen at x 0 with right
        // 1919 gives a width of 1920.
        m_screenWidth = geometry.right() - geometry.left() + 1;
        m_screenHeight = geometry.bottom() - geometry.top() + 1;
        // The scale is 1280 divided by the width: 1920 gives about 0.667 and 1280 gives 1.0.
        if (m_screenWidth > 0)
            context->m_uiScale = 1280.0f / static_cast<float>(m_screenWidth);
    }
}

QPublicPlayer::~QPublicPlayer()
{
    m_mouseTimer->stop();
    // The timer is a child of this object, and deleting it here also takes it off the children
    // list, so it is not deleted a second time.
    delete m_mouseTimer;
}

void QPublicPlayer::handleMouseTimer()
{
    if (!m_watching)
        return;
    const QPoint pos = QCursor::pos();
    if (pos == m_lastCursorPos) {
        // Rest is measured from the last move. If the cursor stops at t=0, SigLeave is emitted
        // first on the tick at about 3000 ms, then again on every 10 ms tick until the cursor
        // moves.
        if (nowMs() - m_lastMoveTime >= kRestBeforeLeaveMs)
            emit SigLeave(false);
    } else {
        emit SigEnter(false);
        m_lastMoveTime = nowMs();
    }
    // The position is stored on every tick, so each comparison is with the position one tick
    // earlier.
    m_lastCursorPos = pos;
}

qint64 QPublicPlayer::nowMs() const
{
    if (m_clockMs)
        return m_clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void QPublicPlayer::handleStopTimer()
{
    if (m_mouseTimer)
        m_mouseTimer->stop();
}

void QPublicPlayer::setThemeButtonIcon(QPushButton *button, const QString &name)
{
    zorv::setThemeButtonIcon(button, name);
}

QString QPublicPlayer::getContextById(QEffectInfo info, const QString &pattern, QString selfName, QString extra,
                                      const int &kind)
{
    ServerContext *context = ServerContext::instance();
    QString result = pattern;
    if (kind == 1) {
        // QString::arg replaces the lowest-numbered placeholder, so the name goes into %1 and a
        // non-empty extra then fills the next one, %2.
        result = result.arg(selfName, 0, QLatin1Char(' '));
    } else if (kind == 2) {
        QString name = info.student_name;
        const QString localId = context->m_loginStorage.user.user_id;
        ZLOG << "strLocId :" << localId << " --- strId:" << info.student_user_id;
        // The local user sees selfName in place of their own name, and the mask is then applied to
        // whichever name was chosen.
        if (localId == info.student_user_id)
            name = selfName;
        name = ServerContext::maskUserName(name);
        result = result.arg(name, 0, QLatin1Char(' '));
    } else if (kind == 3) {
        QString name = info.team_name;
        const QString localTeam = context->m_lessonInfo->pk_team.team_id;
        ZLOG << "strLocId :" << localTeam << " --- strId:" << info.team_id;
        if (localTeam == info.team_id)
            name = selfName;
        name = ServerContext::maskUserName(name);
        // Blanks are removed after masking and the team suffix is added only when it is not
        // already there, so it never appears twice.
        name.remove(QLatin1Char(' '));
        const QString suffix = QStringLiteral("组");
        if (!name.endsWith(suffix))
            name += suffix;
        result = result.arg(name, 0, QLatin1Char(' '));
    }
    // For a kind other than 1 to 3 no name is filled in, so extra takes the lowest placeholder,
    // %1.
    if (!extra.isEmpty())
        result = result.arg(extra, 0, QLatin1Char(' '));
    return result;
}

void setThemeButtonIcon(QPushButton *button, const QString &name)
{
    if (!button || name.isEmpty())
        return;
    button->setIcon(QIcon(QPixmap(themedPicturePath(name))));
    // The icon size is taken from the button's size at call time and is not rescaled when the
    // button is resized later.
    button->setIconSize(QSize(button->width(), button->height()));
    button->setFlat(true);
}

void setThemeLabelPixmap(QLabel *label, const QString &name)
{
    if (!label || name.isEmpty())
        return;
    label->setPixmap(QPixmap(themedPicturePath(name)));
}

} // namespace zorv
