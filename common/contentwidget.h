#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

class Label;
class QLabel;
class QResizeEvent;

// One tile of the picture strip: a picture, a small text box over it and a
// caption below, which turn to the class kind's colour while hovered.
class ContentWidget : public QFrame
{
    Q_OBJECT
public:
    ContentWidget(const QPixmap &picture, const QString &text, QWidget *parent = nullptr);

    Label *pictureLabel() const { return m_pictureLabel; }
    QLabel *textLabel() const { return m_textLabel; }
    QLabel *captionLabel() const { return m_captionLabel; }

    // True while the current lesson is a primary-class one, whose tiles take
    // the orange variant of their colours.
    static bool isPrimaryClassLesson();

signals:
    void click();

public slots:
    void HandleImtImgClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Label *m_pictureLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QLabel *m_captionLabel = nullptr;
};
