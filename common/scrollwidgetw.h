#pragma once

#include <QPushButton>
#include <QTimer>
#include <QWidget>

class ScrollWidget;

// The strip of a lesson's important pictures in the replay frames: a row of
// tiles between a "previous" and a "next" button. A click on a tile reports
// its index; the strip asks to be hidden a while after the mouse has left
// it. GUI thread only.
class ScrollWidgetW : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollWidgetW(QWidget *parent = nullptr);
    ~ScrollWidgetW() override;

    ScrollWidget *scrollWidget() const { return m_scrollWidget; }
    QPushButton *previousButton() { return &m_preButton; }
    QPushButton *nextButton() { return &m_nextButton; }

    // How long after the mouse has left the strip hideSelf() comes
    // (3000 ms unless changed).
    void setHideDelay(int milliseconds) { m_hideDelayMs = milliseconds; }
    int hideDelay() const { return m_hideDelayMs; }

signals:
    void imageClicked(int index);
    void hideSelf();

public slots:
    void OnPre();
    void OnNext();
    void handleImpImgClick(int index);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_buttonWidth = 64;
    ScrollWidget *m_scrollWidget = nullptr;
    QPushButton m_preButton;
    QPushButton m_nextButton;
    QTimer m_hideTimer;
    int m_hideDelayMs = 3000;
};
