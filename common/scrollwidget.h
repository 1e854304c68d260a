#pragma once

#include <QList>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QScrollArea>

class ContentWidget;
class QHBoxLayout;
class QMouseEvent;
class QResizeEvent;

// The scrolling row of picture tiles inside ScrollWidgetW: steps of 100
// pixels from the buttons, free scrolling by dragging with the mouse, and
// the index of a clicked tile. GUI thread only.
class ScrollWidget : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollWidget(QWidget *parent = nullptr);
    ~ScrollWidget() override;

    // Appends `count` placeholder tiles after the existing ones and widens
    // the content to fit them.
    void addItems(int count);
    // Removes and deletes every tile; the content keeps its width until the
    // next addItems() or resize.
    void clearItems();
    // One button step left or right. It only ever sets the flags, so callers
    // clear them first.
    void move(bool toRight, bool &arriveLeft, bool &arriveRight);
    using QWidget::move;

    int currentIndex() const { return m_currentIndex; }
    QList<ContentWidget *> items() const;
    QWidget *contentWidget() const { return m_contentWidget; }

signals:
    // The index of the clicked tile. Emitted with the tile lock held: a slot
    // must not add or clear tiles synchronously.
    void indexChande(int index);
    // After each drag step: whether the content stands at its left or right
    // end.
    void scrollPosChange(bool left, bool right);

public slots:
    void HandleImtImgClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fitContentWidth();

    int m_currentIndex = 0;
    QList<ContentWidget *> m_items;
    QHBoxLayout *m_itemLayout = nullptr;
    // Owned by the scroll area once set as its widget.
    QWidget *m_contentWidget = nullptr;
    bool m_dragging = false;
    // The first drag of the strip's life must pass a threshold; later drags
    // follow the mouse at once.
    bool m_dragStarted = false;
    QPoint m_lastPos;
    QPixmap m_placeholder;
    bool m_placeholderLoaded = false;
    // Guards m_items.
    mutable QMutex m_mutex;
};
