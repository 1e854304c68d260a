#pragma once

#include <memory>

#include "common/framelesswindow.h"

class LProgress;
class QLabel;
class QMouseEvent;
class QPushButton;

// The contest's score strip at the top right of the video: both teams'
// running points and the tug bar, own team on the left. The lesson view keeps
// it for the whole contest; it cannot be dragged. GUI thread only.
class Dialog_PK_progressWnd : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    Dialog_PK_progressWnd();
    ~Dialog_PK_progressWnd() override;

    // Both 0 shows "0" twice and keeps the bar as it was.
    void setScores(int own, int other);

    struct Form
    {
        QWidget *widget = nullptr;
        QLabel *label_3 = nullptr; // own points
        QPushButton *pushButton_5 = nullptr;
        QLabel *label_4 = nullptr; // opposing points
        QPushButton *pushButton_6 = nullptr;
        LProgress *progressBar = nullptr;
        QLabel *label = nullptr;   // "本队"
        QLabel *label_2 = nullptr; // "对方"
    };
    std::unique_ptr<Form> ui;

protected:
    // No press is recorded, so the base never moves the strip.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildForm();
};
