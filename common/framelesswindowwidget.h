#pragma once

#include <QPoint>
#include <QWidget>

class QMouseEvent;

namespace zorv {

// Frameless base of the lesson player window: dragged anywhere on its
// surface, never while the lesson window is full screen or maximised.
class FramelessWindowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FramelessWindowWidget(QWidget *parent = nullptr);
    ~FramelessWindowWidget() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // Global position of the press that started the drag; (0, 0) while idle.
    QPoint m_pressPoint;
    QPoint m_startPos;
    // Widget position of the latest mouse move, for subclasses.
    QPoint m_lastMousePos;

private:
    bool isDragLocked() const;
};

} // namespace zorv
