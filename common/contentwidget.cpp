/*
 * A hoverable picture tile: a clickable picture, a translucent text box and a caption, positioned
 * by hand in resizeEvent and restyled on enter and leave. Clicks on the picture reach click()
 * through Label::clicked; HandleImtImgClick emits the same signal for callers that connect to it
 * directly. The hover colour depends on the server context's current lesson.
 */
#include "common/contentwidget.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>

#include "common/label.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"

namespace {

const char kTextBoxStyle[] = "color:white;font: 75 12pt 'Times New Roma';"
                             "background-color:rgba(0,0,0,150);border-radius: 10px;";
const char kCaptionStyle[] = "color:white;font: 75 12pt 'Times New Roma'";
const char kCaptionHoverPrimaryStyle[] = "color:rgba(252, 177, 10, 1);font: 75 12pt 'Times New Roma'";
const char kCaptionHoverStyle[] = "color:rgb(8,188,149);font: 75 12pt 'Times New Roma'";

// The text box rises by this much while the tile is hovered.
constexpr int kHoverLiftPx = 3;

} // namespace

// Reads the lesson from the ServerContext singleton on every call, so the hover colour follows
// lesson changes; no lesson counts as not primary.
bool ContentWidget::isPrimaryClassLesson()
{
    const zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    return lesson && lesson->teach_type == QLatin1String("2");
}

ContentWidget::ContentWidget(const QPixmap &picture, const QString &text, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("frame"));

    m_pictureLabel = new Label(this);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_pictureLabel->setPixmap(picture);

    m_textLabel = new QLabel(this);
    m_textLabel->setStyleSheet(QString::fromLatin1(kTextBoxStyle));
    m_textLabel->setText(text);
    m_textLabel->setAlignment(Qt::AlignCenter);

    m_captionLabel = new QLabel(this);
    m_captionLabel->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    m_captionLabel->setAlignment(Qt::AlignLeft);

    // Label emits clicked only for a left release near the press, so dragging the strip across the
    // picture does not emit click().
    connect(m_pictureLabel, &Label::clicked, this, &ContentWidget::click);
}

void ContentWidget::HandleImtImgClick()
{
    emit click();
}

void ContentWidget::resizeEvent(QResizeEvent *event)
{
    const int h = height();
    // Fixed pixel geometry: the text box sits 60 and the caption 24 pixels above the bottom, so a
    // 160-pixel-high tile puts them at y 100 and 136.
    m_pictureLabel->setGeometry(2, 2, 204, 116);
    m_textLabel->setGeometry(15, h - 60, 50, 30);
    m_captionLabel->setGeometry(15, h - 24, 185, 18);
    QWidget::resizeEvent(event);
}

void ContentWidget::enterEvent(QEvent *event)
{
    m_pictureLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_captionLabel->setStyleSheet(QString::fromLatin1(
        isPrimaryClassLesson() ? kCaptionHoverPrimaryStyle : kCaptionHoverStyle));
    // Enter lifts the box by kHoverLiftPx and leave lowers it by the same amount, so the pair
    // returns it to where resizeEvent placed it.
    m_textLabel->move(m_textLabel->x(), m_textLabel->y() - kHoverLiftPx);
    QFrame::enterEvent(event);
}

void ContentWidget::leaveEvent(QEvent *event)
{
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    m_textLabel->move(m_textLabel->x(), m_textLabel->y() + kHoverLiftPx);
    QFrame::leaveEvent(event);
}
