#pragma once

#include <QLabel>

class QMouseEvent;

// A picture that reacts on the press of any mouse button (the image code of
// the phone login).
class PictureLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PictureLabel(QWidget *parent = nullptr);

signals:
    void click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
