#pragma once

#include <QColor>
#include <QWidget>

class QPaintEvent;

// The contest's tug bar: the left team's share of the two values grows from
// the left in m_leftColor, the right team's from the right in m_rightColor,
// and a marker picture sits where they meet. Owners assign the members and
// call update(). GUI thread only.
class LProgress : public QWidget
{
    Q_OBJECT
public:
    explicit LProgress(QWidget *parent = nullptr);
    ~LProgress() override;

    QColor m_leftColor;
    QColor m_rightColor;
    int m_leftValue = 0;
    int m_rightValue = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};
