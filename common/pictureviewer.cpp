/*
 * Shows the chat pictures of a lesson one at a time. A LayoutWidget holds the picture label,
 * previous and next buttons on either side, and a close button in the top-right corner over the
 * picture. setPixmapList takes the frame's list of raw PictureItem pointers, which must stay valid
 * while they are shown. showPixmap, called directly or through showNext and showPrevious, copies
 * the chosen pixmap. If it is too large, it is stretched to the picture area; then its corners are
 * rounded and it goes on the label.
 */
#include "common/pictureviewer.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>
#include <QThread>

#include "common/commonhelper.h"
#include "common/layoutwidget.h"
#include "common/pictureitem.h"
#include "common/widgetresources.h"
#include "core/logging.h"

namespace {

// The picture area of the viewer at the 1920x1080 design size; larger
// pictures are stretched to exactly this size.
constexpr int kPictureWidthPx = 970;
constexpr int kPictureHeightPx = 570;
// Corner radius in pixels of the shown picture, passed to getRoundRectPixmap.
constexpr int kCornerRadiusPx = 7;

const char kNextStyle[] =
    "QPushButton{ border-image: url(:/icon/playres/PicViewer_next.png);}"
    "QPushButton:hover{border-image: url(:/icon/playres/PicViewer_next_hover.png);}";
const char kPreviousStyle[] =
    "QPushButton{ border-image: url(:/icon/playres/PicViewer_pre.png);}"
    "QPushButton:hover{border-image: url(:/icon/playres/PicViewer_pre_hover.png);}";
const char kCloseStyle[] =
    "QPushButton{ border-image: url(:/icon/playres/PicViewer_close.png);}"
    "QPushButton:pressed:hover{padding-left:3px;padding-top:4px;"
    "border-image: url(:/icon/playres/PicViewer_close.png);}";

} // namespace

PictureViewer::PictureViewer()
    : zorv::FramelessWindow(nullptr)
{
    initialize();
}

PictureViewer::~PictureViewer() = default;

void PictureViewer::initialize()
{
    zorv::initCommonWidgetResources();
    ZLOG << "thread:" << QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);

    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground);

    // The outer layout only makes the LayoutWidget fill the whole window with no margins.
    m_layoutWidget = new LayoutWidget(this);
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_layoutWidget);

    m_pictureLabel = new QLabel;
    m_pictureLabel->setStyleSheet(
        QStringLiteral("background-color:rgb(67,67,78);border-radius:5px;"));
    m_pictureLabel->setAlignment(Qt::AlignCenter);

    m_nextButton = new QPushButton;
    m_previousButton = new QPushButton;
    m_closeButton = new QPushButton;
    m_pictureLabel->setObjectName(QStringLiteral("labelPicture"));
    m_nextButton->setObjectName(QStringLiteral("btnNext"));
    m_previousButton->setObjectName(QStringLiteral("btnPre"));
    m_closeButton->setObjectName(QStringLiteral("btnClose"));
    m_nextButton->setStyleSheet(QString::fromLatin1(kNextStyle));
    m_previousButton->setStyleSheet(QString::fromLatin1(kPreviousStyle));
    m_closeButton->setStyleSheet(QString::fromLatin1(kCloseStyle));
    ZLOG << "next button style:" << m_nextButton->styleSheet();

    // The label and the close button get the same cells and differ only in alignment, which puts
    // close in the top-right corner over the picture.
    m_layoutWidget->addWidget(m_pictureLabel, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
    m_layoutWidget->addWidget(m_previousButton, 1, 0, 1, 1, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_layoutWidget->addWidget(m_nextButton, 1, 2, 1, 1, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_layoutWidget->addWidget(m_closeButton, 0, 0, 3, 3, 0, 0, Qt::AlignRight | Qt::AlignTop);

    zorv::setScaledFixedSize(m_previousButton, QSize(40, 80));
    zorv::setScaledFixedSize(m_nextButton, QSize(40, 80));
    zorv::setScaledFixedSize(m_closeButton, QSize(56, 56));
    // The window itself takes the picture-area size, the same size that large pictures are
    // stretched to.
    zorv::setScaledFixedSize(this, QSize(kPictureWidthPx, kPictureHeightPx));

    connect(m_previousButton, &QPushButton::clicked, this, &PictureViewer::showPrevious);
    connect(m_nextButton, &QPushButton::clicked, this, &PictureViewer::showNext);
    connect(m_closeButton, &QPushButton::clicked, this, &PictureViewer::close);
}

void PictureViewer::setPixmapList(QVector<PictureItem *> pictures)
{
    m_pictures = pictures;
    const bool several = m_pictures.size() > 1;
    // With one picture or none, both arrows hide. The current index is left as it was.
    m_nextButton->setVisible(several);
    m_previousButton->setVisible(several);
}

void PictureViewer::showNext()
{
    // Stops at the last picture: with 4 pictures at index 3, the check 4 == 3 + 1 returns early.
    if (m_pictures.size() == m_currentIndex + 1)
        return;
    QMutexLocker locker(&m_mutex);
    // The index moves even when showPixmap then returns false for a picture that has not been
    // downloaded yet, so the frame can show it later through currentIndex().
    ++m_currentIndex;
    showPixmap(m_currentIndex);
}

void PictureViewer::showPrevious()
{
    if (m_currentIndex == 0)
        return;
    QMutexLocker locker(&m_mutex);
    --m_currentIndex;
    showPixmap(m_currentIndex);
}

bool PictureViewer::showPixmap(int index)
{
    if (index < 0 || index >= m_pictures.size())
        return false;
    // Set before the picture check, so an index whose picture is still missing becomes current
    // while the label keeps the old picture.
    m_currentIndex = index;

    const PictureItem *item = m_pictures.at(index);
    if (!item || !item->picture)
        return false;

    // Works on a copy, so scaling and masking never change the frame's own pixmap.
    QPixmap picture = *item->picture;
    // If either side is at or above the area, both sides are stretched to exactly 970x570 without
    // keeping the aspect ratio. So 1200x300 becomes 970x570, while 800x500 stays as it is.
    if (picture.width() >= kPictureWidthPx || picture.height() >= kPictureHeightPx)
        picture = picture.scaled(kPictureWidthPx, kPictureHeightPx, Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation);
    m_pictureLabel->setPixmap(getRoundRectPixmap(picture, kCornerRadiusPx));
    return true;
}

QPixmap PictureViewer::getRoundRectPixmap(const QPixmap &source, int radius)
{
    if (source.isNull())
        return QPixmap();

    // In the mask, black pixels keep the picture and white ones become transparent. The mask is
    // filled white and the rounded rectangle is drawn black over it, so only the corners outside
    // the curve stay white.
    QBitmap mask(source.size());
    QPainter painter(&mask);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(mask.rect(), Qt::white);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.drawRoundedRect(mask.rect(), radius, radius, Qt::AbsoluteSize);
    // The painter has to be ended before the bitmap is used as a mask.
    painter.end();

    QPixmap rounded = source;
    rounded.setMask(mask);
    return rounded;
}
