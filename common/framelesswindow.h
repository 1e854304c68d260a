#pragma once

#include <QDialog>
#include <QPoint>

class QKeyEvent;
class QMouseEvent;

namespace zorv {

// Base of the client's frameless dialogs and windows: the user moves them by
// dragging anywhere on their surface. Created with a parent it is a child
// widget and stays inside the parent while dragged; without one it is a
// top-level window and moves freely. Ctrl+F3 / Ctrl+F4 switch developer mode.
class FramelessWindow : public QDialog
{
    Q_OBJECT
public:
    explicit FramelessWindow(QWidget *parent = nullptr);
    ~FramelessWindow() override;

    // The top-left corner that a child window of `size` may take inside a
    // parent of `parentSize` for the wanted `target`. While the lesson's side
    // panel is open (`narrow`) only the video part of the parent counts.
    static QPoint clampToParent(const QPoint &target, const QSize &size, const QSize &parentSize,
                                bool narrow);

    // A subclass clears it to keep its window in place.
    bool movable = true;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isDragLocked() const;

    // Global position of the press that started the drag; (0, 0) while idle.
    QPoint m_pressPoint;
    QPoint m_startPos;
};

} // namespace zorv
