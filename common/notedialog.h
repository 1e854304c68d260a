#pragma once

#include <QTimer>

#include "common/framelesswindow.h"

namespace Ui {
class NoteDialog;
}

namespace zorv {

// The toast: one line of white text on a dark strip that stays on top. Once
// the showing window starts m_timer it hides and deletes itself after three
// ticks, so a toast with a running timer must be created with new.
class NoteDialog : public FramelessWindow
{
    Q_OBJECT
public:
    NoteDialog();
    ~NoteDialog() override;

    void setText(const QString &text);
    // Centres the toast over the video part of `parent`.
    void moveToParentCenter(QWidget *parent);

    // Started by the showing window after show(), normally at 1000 ms.
    QTimer m_timer;
    // For a toast that is shown again while it counts down: the three ticks
    // start over, so the new text gets its full time.
    void restartCountdown(int tickMs);

signals:
    // Hides the toast; may be emitted from any thread.
    void SigAccept();

private:
    void handleTick();

    Ui::NoteDialog *ui;
    int m_ticksLeft = 3;
};

} // namespace zorv
