#pragma once

#include <memory>

#include "common/framelesswindow.h"
#include "common/qsoundex.h"

class QLabel;
class QMovie;
class QTimer;

// The treasure box that a winning or tied team's pupil opens: a box
// animation, the awarded points as digit pictures between "+" and "score",
// and the award sound. Dialog_PK_Result::handleOpenBox fills and starts it.
// It closes and deletes itself 5 s after it was made, whatever the animation
// is doing. GUI thread only.
class OpenBox : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    OpenBox();
    ~OpenBox() override;

    // Puts the picture of `digit` (0 to 9) on `label`; other values change nothing.
    static void setDigit(QWidget *label, int digit);

    struct Form
    {
        QLabel *label = nullptr;     // the box animation
        QWidget *widget = nullptr;   // holds the score group, above the animation
        QWidget *widget_3 = nullptr; // the score group that pops
        QLabel *label_4 = nullptr;   // "+"
        QWidget *widget_2 = nullptr; // the digits
        QLabel *num_1 = nullptr;
        QLabel *num_2 = nullptr;
        QLabel *num_3 = nullptr;
        QLabel *label_3 = nullptr;   // "score"
    };
    std::unique_ptr<Form> ui;

    QSoundEx m_sound;
    QMovie *m_movie = nullptr; // owned
    QTimer *m_timer = nullptr; // owned
    int m_seconds = 5;

private:
    void buildForm();
    void countDown();
};
