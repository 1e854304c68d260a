#pragma once

#include <QLabel>
#include <QPoint>

class QMouseEvent;

// A label that reports a left click only when the mouse was released close
// to where it was pressed, so that dragging across it (the picture strip
// scrolls by dragging) is not taken for a click.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Global position of the last press.
    QPoint m_pressPos;
};
