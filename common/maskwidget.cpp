/*
 * Keeps one process-wide dimming window that is created on first use and never deleted, and shows
 * it while a named dialog is open. The constructor installs the mask as an event filter on the
 * whole application. Show events of any object whose name is in dialogNames bring the mask up, and
 * Hide or FocusOut events take it down. While the mask is visible, activating the main window
 * hands activation back to the mask. setMainWidget must be called before a show for showEvent to
 * fit the mask over that window; otherwise it keeps the virtual desktop geometry.
 */
#include "common/maskwidget.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPalette>
#include <QScreen>

QAtomicPointer<MaskWidget> MaskWidget::s_instance;

MaskWidget *MaskWidget::instance()
{
    // Fast path without a lock. The acquire load pairs with the release store below, so a caller
    // that sees the pointer also sees the fully built mask.
    if (MaskWidget *mask = s_instance.loadAcquire())
        return mask;

    static QMutex creation;
    QMutexLocker locker(&creation);
    // Checked again under the lock, so two callers that both miss the fast path still create only
    // one mask.
    if (!s_instance.loadAcquire())
        s_instance.storeRelease(new MaskWidget);
    return s_instance.loadAcquire();
}

MaskWidget::MaskWidget()
    : QWidget(nullptr)
{
    setWindowOpacity(0.5);
    // Opaque black brush, so the darkness comes from the window opacity alone and setOpacity is
    // enough to change it.
    setBgColor(QColor(0, 0, 0, 255));
    // The whole virtual desktop until a main window narrows it at show time.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->virtualGeometry());
    // These flags replace the defaults: a frameless tool window that stays above the main window
    // it covers.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Watching every object of the application is what lets named dialogs drive the mask without
    // holding a pointer to it.
    qApp->installEventFilter(this);
}

void MaskWidget::setMainWidget(QWidget *widget)
{
    if (mainWidget != widget)
        mainWidget = widget;
}

void MaskWidget::setDialogNames(QStringList names)
{
    if (dialogNames != names)
        dialogNames = names;
}

void MaskWidget::setBgColor(QColor bgColor)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(bgColor, Qt::SolidPattern));
    setPalette(pal);
}

void MaskWidget::setOpacity(double opacity)
{
    setWindowOpacity(opacity);
}

void MaskWidget::showEvent(QShowEvent *event)
{
    // Fitted again on every show, so a main window that moved or resized since the last dialog is
    // still covered exactly.
    if (mainWidget)
        setGeometry(mainWidget->geometry());
    QWidget::showEvent(event);
}

bool MaskWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Objects are matched by object name only, so any widget that carries a listed name
        // triggers the mask, not just one particular dialog.
        if (dialogNames.contains(watched->objectName())) {
            show();
            activateWindow();
            // The dialog goes last so that it ends up active above the mask.
            if (auto widget = qobject_cast<QWidget *>(watched))
                widget->activateWindow();
        }
        break;
    case QEvent::Hide:
    case QEvent::FocusOut:
        // Losing focus counts like hiding, so the mask also drops when the pupil switches away
        // from the dialog.
        if (dialogNames.contains(watched->objectName()))
            hide();
        break;
    case QEvent::WindowActivate:
        // Main windows are compared by object name, not by pointer. Activating the main window
        // while the mask is up brings the mask forward again.
        if (mainWidget && isVisible() && watched->objectName() == mainWidget->objectName())
            activateWindow();
        break;
    default:
        break;
    }
    // No event is ever consumed here; the watched object still gets every event.
    return QWidget::eventFilter(watched, event);
}
