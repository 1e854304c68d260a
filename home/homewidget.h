#pragma once

#include <QPointer>
#include <QWidget>

namespace zorv {

// The home window with the course page.
class HomeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HomeWidget(QWidget *parent = nullptr);
    ~HomeWidget() override;

    // Closes the open lesson window and its player.
    void handleDeletePlayer();
    // The pupil changed the download folder in the settings window.
    void handleSystemSetting(const QString &downloadDir);

signals:
    // A lesson window's frame went back to the courses.
    void SigHandleGoback();

public:
    // Set while the home window opens a lesson.
    bool m_openingLesson = false;
    // The open lesson window, if any.
    QPointer<QWidget> m_lessonWindow;
    // The lesson window's lock flag (1 while it holds the screen).
    int m_lessonLock = 0;
};

} // namespace zorv
