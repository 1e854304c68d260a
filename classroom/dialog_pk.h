#pragma once

#include <QSize>

#include <memory>

#include "common/framelesswindow.h"

class QLabel;
class QPushButton;
class QRect;
class QTimer;
class QToolButton;

// The contest start window: both teams' pictures and names, a hint line and
// a 5-second close countdown. The lesson view creates it, fills the names and
// pictures, fits it with scaleToRect and places it; it closes and deletes
// itself at the end of the countdown or on its close button. GUI thread only.
class Dialog_PK : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    Dialog_PK();
    ~Dialog_PK() override;

    // Fits the window to a lesson view of rect's size (position ignored). A
    // width within 9 pixels of 1920 or 1280 snaps `rect` to that design size.
    // Each call scales the result of the previous one.
    void scaleToRect(QRect &rect);

    QSize m_lastSize;

    struct Form
    {
        QLabel *title = nullptr;
        QWidget *widget = nullptr; // countdown chip
        QLabel *leftTime = nullptr;
        QLabel *label_4 = nullptr;
        QToolButton *closeBtn = nullptr;
        QWidget *widget_2 = nullptr; // team row
        QWidget *ourTeamPhoW = nullptr;
        QLabel *ourTeamPho = nullptr;
        QLabel *label_2 = nullptr; // own team name
        QPushButton *pushButton = nullptr;
        QLabel *vs = nullptr;
        QWidget *theirTeamPhoW = nullptr;
        QLabel *theirTeamPho = nullptr;
        QLabel *label_3 = nullptr; // opposing team name
        QPushButton *pushButton_2 = nullptr;
        QWidget *widget_3 = nullptr; // hint line
        QLabel *label = nullptr;
        QPushButton *pushButton_4 = nullptr;
        QLabel *label_5 = nullptr;
    };
    std::unique_ptr<Form> ui;

    QTimer *m_timer = nullptr; // owned
    int m_seconds = 5;

signals:
    void wndClose();

public slots:
    void onClose();

private:
    void buildForm();
    void countDown();

    bool m_closing = false;
};
