#pragma once

#include <QPixmap>

#include <memory>

#include "common/framelesswindow.h"

class LProgress;
class QLabel;
class QPushButton;

// The contest's end: the winner or a tie, both teams' totals on a tug bar,
// the pupil's own points and, for a winning or tied team, the button that
// opens the treasure box. The lesson view keeps one, refills it at each
// contest end and shows it; closing only hides it. GUI thread only.
class Dialog_PK_Result : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    Dialog_PK_Result();
    ~Dialog_PK_Result() override;

    // Keep the picture at 70x70 and show it where m_result puts that team.
    void setMyTeamPhoto(const QPixmap &picture);
    void setOtherTeamPhoto(const QPixmap &picture);
    // Lays the window out for 0 (opposing team won), 1 (own team won) or
    // 2 (tie); other values change nothing.
    void showResult(int result);

    struct Form
    {
        QLabel *titile = nullptr;
        QWidget *background = nullptr;
        QPushButton *closeBtn = nullptr;
        QWidget *layoutWidget = nullptr;
        QLabel *winnerName = nullptr;
        QWidget *widget_4 = nullptr;
        QWidget *widget = nullptr; // winner row
        QWidget *winnerP = nullptr;
        QLabel *winnerPho = nullptr;
        QWidget *widget_3 = nullptr; // tie row
        QWidget *ourTeamWidget = nullptr;
        QLabel *ourPho = nullptr;
        QLabel *vs_2 = nullptr;
        QWidget *theirTeamWidget = nullptr;
        QLabel *theirPho = nullptr;
        QLabel *ourScore = nullptr;
        QLabel *theirScore = nullptr;
        LProgress *progressBar = nullptr;
        QLabel *ourTeamName = nullptr;
        QPushButton *pushButton = nullptr;
        QPushButton *pushButton_2 = nullptr;
        QLabel *theirTeamName = nullptr;
        QWidget *layoutWidget1 = nullptr;
        QWidget *widget_2 = nullptr; // info bar
        QLabel *userPho = nullptr;
        QLabel *label = nullptr;
        QLabel *star = nullptr;
        QPushButton *btnOpenBox = nullptr;
    };
    std::unique_ptr<Form> ui;

    // Written by the lesson view: 0 the opposing team won, 1 the own team, 2 tie.
    int m_result = -1;
    QPixmap m_myTeamPhoto;
    QPixmap m_otherTeamPhoto;
    // The points that the treasure box shows.
    int m_boxScore = 0;

public slots:
    void onClose();
    void handleOpenBox();

private:
    void buildForm();
};
