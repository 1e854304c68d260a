#pragma once

#include <QImage>
#include <QSlider>
#include <QVector>

#include "entity/playbackstc.h"

class QMouseEvent;
class QPaintEvent;

// The progress slider of the recorded-lesson and replay frames: a flag on
// the groove for every time-line mark, and the mark under the mouse reported
// on every move. GUI thread only.
class InheritedSlider : public QSlider
{
    Q_OBJECT
public:
    explicit InheritedSlider(QWidget *parent = nullptr);

    // Replaces the marks with those of `marks` that are placed (markerX 0 or
    // more), in the given order; an empty vector keeps the current marks.
    void setPlayBackList(QVector<PlayBackStc> marks);
    // The slider's own copies, with markerX as last painted.
    QVector<PlayBackStc> playBackList() const { return m_playBackList; }
    // The flag picture; null when the theme and the built-in pictures lack it.
    QImage markerImage() const { return m_markerImage; }

    // No flags are painted while this is false.
    bool m_showMarks = true;

signals:
    // Once per mouse move: the mark under the mouse, or a default record
    // (event type -1, markerX -100) when there is none.
    void SigMouseInCircular(PlayBackStc playBack);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QVector<PlayBackStc> m_playBackList;
    QImage m_markerImage;
};
