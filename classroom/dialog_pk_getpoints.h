#pragma once

#include <memory>

#include "common/framelesswindow.h"

class QLabel;
class QPixmap;
class QPushButton;
class QTimer;

// The points after one contest question: what each team gained and the
// pupil's own points. The lesson view fills the labels; the window closes
// and deletes itself after 3 s or on its close button. GUI thread only.
class Dialog_PK_GetPoints : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    Dialog_PK_GetPoints();
    ~Dialog_PK_GetPoints() override;

    // Shows the picture stretched over ourPho / theirPho.
    void setMyTeamPhoto(const QPixmap &picture);
    void setOtherTeamPhoto(const QPixmap &picture);

    struct Form
    {
        QLabel *titile = nullptr;
        QWidget *background = nullptr;
        QPushButton *closeBtn = nullptr;
        QWidget *winnerP = nullptr;
        QLabel *ourPho = nullptr;
        QWidget *winnerP_2 = nullptr;
        QLabel *theirPho = nullptr;
        QLabel *vs = nullptr;
        QLabel *ourTeamName = nullptr;
        QLabel *theirTeamName = nullptr;
        QWidget *widget = nullptr;
        QLabel *label_2 = nullptr; // "本队+" and the points
        QWidget *widget_3 = nullptr;
        QLabel *label_3 = nullptr; // "对方+" and the points
        QWidget *widget_2 = nullptr; // info bar
        QLabel *userPho = nullptr;
        QLabel *username = nullptr;
        QLabel *star = nullptr;
        QWidget *widget_4 = nullptr; // countdown chip, never shown
        QLabel *leftTime_2 = nullptr;
        QLabel *label_5 = nullptr;
    };
    std::unique_ptr<Form> ui;

    QTimer *m_timer = nullptr; // owned
    int m_seconds = 3;

public slots:
    void onClose();

private:
    void buildForm();
    void countDown();

    bool m_closing = false;
};
