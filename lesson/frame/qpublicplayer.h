#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

#include "entity/qeffectinfo.h"

class QLabel;
class QPushButton;
class QTimer;

namespace zorv {

// Held by every player frame and the lesson window's title bar: watches the
// cursor while the owner is in full screen (moves give SigEnter, 3 s of rest
// give SigLeave on every tick), sets themed button icons and builds the tip
// text of a special effect. GUI thread only.
class QPublicPlayer : public QObject
{
    Q_OBJECT
public:
    QPublicPlayer();
    ~QPublicPlayer() override;

    // Icon `name`.png of the current theme, else of ":/icon/playres/", sized
    // to the button, on a flat button.
    static void setThemeButtonIcon(QPushButton *button, const QString &name);
    // The tip of an effect: `pattern` with the name the kind calls for
    // (1 the self word, 2 the pupil, 3 the team) and then `extra` filled in.
    static QString getContextById(QEffectInfo info, const QString &pattern, QString selfName, QString extra,
                                  const int &kind);

    // The owner's full-screen state; the cursor is watched only while set.
    bool m_watching = false;
    // Size of the screen that shows the application's main window.
    int m_screenWidth = 1920;
    int m_screenHeight = 1080;
    // Milliseconds on a steady clock; tests put their own clock here. Unset,
    // the process's monotonic clock is used.
    std::function<qint64()> m_clockMs;

signals:
    void SigEnter(bool);
    void SigLeave(bool);

public slots:
    void handleMouseTimer();
    void handleStopTimer();

private:
    QTimer *m_mouseTimer = nullptr;
    qint64 nowMs() const;

    // When the last cursor movement was seen, on the clock of nowMs(). A
    // monotonic count rather than the time of day: the rest rule must not
    // fire early across midnight or stall when the wall clock is set back.
    qint64 m_lastMoveTime = 0;
    QPoint m_lastCursorPos;
};

// The same icon rule for windows that hold no QPublicPlayer.
void setThemeButtonIcon(QPushButton *button, const QString &name);
// Picture `name`.png of the current theme, else of ":/icon/playres/", unscaled.
void setThemeLabelPixmap(QLabel *label, const QString &name);

} // namespace zorv
