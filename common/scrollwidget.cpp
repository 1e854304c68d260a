/*
 * A horizontal strip of ContentWidget tiles in a scroll area with hidden scroll bars. addItems
 * appends placeholder tiles and widens the content widget to fit them. A click on a tile reports
 * its position through indexChande. move scrolls by fixed steps and flags either end. A mouse drag
 * scrolls the view directly and signals scrollPosChange. m_items and the content width are updated
 * under m_mutex.
 */
#include "common/scrollwidget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QScrollBar>

#include "common/contentwidget.h"
#include "common/widgetresources.h"
#include "context/qthemepath.h"
#include "core/logging.h"

namespace {

// Fixed size of each tile; the content width is the tile count times kTileWidthPx.
constexpr int kTileWidthPx = 208;
constexpr int kTileHeightPx = 142;
// The placeholder picture is stretched to this size inside a tile.
constexpr int kPictureWidthPx = 200;
constexpr int kPictureHeightPx = 112;
constexpr int kStripMinHeightPx = 148;
constexpr int kScrollStepPx = 100;
// Mouse travel (per axis) before the first drag starts to scroll.
constexpr int kDragThresholdPx = 9;

// Hover border for primary-class lessons; the next style is used for every other lesson.
const char kTileHoverPrimaryStyle[] = "QFrame#item:hover{border: 2px solid #fcb10a;border-radius: 4px;}";
const char kTileHoverStyle[] = "QFrame#item:hover{border: 2px solid #4FEECD;border-radius: 4px;}";

} // namespace

ScrollWidget::ScrollWidget(QWidget *parent)
    : QScrollArea(parent)
{
    zorv::initCommonWidgetResources();

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_contentWidget = new QWidget;
    m_itemLayout = new QHBoxLayout;
    m_itemLayout->setContentsMargins(0, 0, 0, 0);
    m_itemLayout->setSpacing(0);
    // The content starts at zero width and one tile high; only its width changes later.
    m_contentWidget->setGeometry(0, 0, 0, kTileHeightPx);
    m_contentWidget->setLayout(m_itemLayout);
    setWidget(m_contentWidget);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setMinimumHeight(kStripMinHeightPx);
    setStyleSheet(QStringLiteral("border:0px"));
}

ScrollWidget::~ScrollWidget()
{
    clearItems();
}

QList<ContentWidget *> ScrollWidget::items() const
{
    QMutexLocker locker(&m_mutex);
    return m_items;
}

void ScrollWidget::fitContentWidth()
{
    // Its callers hold m_mutex. With 5 tiles the content is 5 * 208 = 1040 px wide.
    m_contentWidget->resize(m_items.size() * kTileWidthPx, m_contentWidget->height());
}

void ScrollWidget::addItems(int count)
{
    QMutexLocker locker(&m_mutex);
    // Loaded once, on first use. A failed load leaves it null, and tiles then get an empty pixmap.
    if (!m_placeholderLoaded) {
        m_placeholderLoaded = true;
        m_placeholder.load(zorv::QThemePath::instance()->resourcePath(QStringLiteral("picLoading"),
                                                                      QStringLiteral("png")),
                           "png");
    }

    const QString hoverStyle = QString::fromLatin1(
        ContentWidget::isPrimaryClassLesson() ? kTileHoverPrimaryStyle : kTileHoverStyle);
    for (int i = 0; i < count; ++i) {
        const QPixmap picture =
            m_placeholder.isNull()
                ? QPixmap()
                : m_placeholder.scaled(kPictureWidthPx, kPictureHeightPx, Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
        auto tile = new ContentWidget(picture, QString());
        tile->setObjectName(QStringLiteral("item"));
        tile->setStyleSheet(hoverStyle);
        tile->setFixedSize(kTileWidthPx, kTileHeightPx);
        connect(tile, &ContentWidget::click, this, &ScrollWidget::HandleImtImgClick);
        // Added to m_items and the layout in the same order, so a tile's list index matches its
        // place in the strip.
        m_items.append(tile);
        m_itemLayout->addWidget(tile, 0, Qt::AlignCenter);
    }
    fitContentWidth();
}

void ScrollWidget::clearItems()
{
    QMutexLocker locker(&m_mutex);
    // The list is copied and emptied before the tiles are deleted, so m_items never holds a
    // deleted tile.
    const QList<ContentWidget *> tiles = m_items;
    m_items.clear();
    qDeleteAll(tiles);
}

void ScrollWidget::HandleImtImgClick()
{
    QMutexLocker locker(&m_mutex);
    // sender() identifies the tile; a signal from anything not in m_items gives -1 and is ignored.
    const int index = m_items.indexOf(qobject_cast<ContentWidget *>(sender()));
    if (index < 0)
        return;
    emit indexChande(index);
    m_currentIndex = index;
}

// Results go out through the flags, which are only ever set to true here, so the caller has to
// reset them. setValue clamps: from 950 with a maximum of 1000, one step right lands on 1000 and
// sets arriveRight.
void ScrollWidget::move(bool toRight, bool &arriveLeft, bool &arriveRight)
{
    QScrollBar *bar = horizontalScrollBar();
    if (toRight) {
        ZLOG << "move to right:";
        bar->setValue(bar->value() + kScrollStepPx);
        ZLOG << "current:" << bar->value();
        ZLOG << "max value:" << bar->maximum();
        if (bar->value() >= bar->maximum()) {
            ZLOG << "arrive right";
            arriveRight = true;
        }
    } else {
        ZLOG << "move to left:";
        bar->setValue(bar->value() - kScrollStepPx);
        ZLOG << "current value:" << bar->value();
        ZLOG << "min value:" << bar->minimum();
        if (bar->value() <= bar->minimum()) {
            ZLOG << "arrive left";
            arriveLeft = true;
        }
    }
}

void ScrollWidget::resizeEvent(QResizeEvent *event)
{
    {
        QMutexLocker locker(&m_mutex);
        // The lock is scoped so it is released before the base class handles the resize.
        fitContentWidth();
    }
    QScrollArea::resizeEvent(event);
}

void ScrollWidget::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    m_lastPos = event->globalPos();
    QAbstractScrollArea::mousePressEvent(event);
}

void ScrollWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ScrollWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }

    const QPoint global = event->globalPos();
    const int dx = global.x() - m_lastPos.x();
    const int dy = global.y() - m_lastPos.y();
    // Until the first drag has started the last position stays at the
    // press, so the threshold counts from there.
    if (!m_dragStarted && qAbs(dx) <= kDragThresholdPx && qAbs(dy) <= kDragThresholdPx)
        return;
    m_dragStarted = true;

    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    // Subtracted so the content follows the mouse: dragging right by 30 px lowers the scroll value
    // by 30.
    horizontal->setValue(horizontal->value() - dx);
    vertical->setValue(vertical->value() - dy);
    // At the right end the signal carries (false, true); otherwise its first flag tells whether
    // the view is at the left end.
    if (horizontal->value() == horizontal->maximum())
        emit scrollPosChange(false, true);
    else
        emit scrollPosChange(horizontal->value() == horizontal->minimum(), false);
    // Updated only while dragging, so each later move scrolls by the distance since the previous
    // move.
    m_lastPos = global;
}
