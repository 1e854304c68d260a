/*
 * Builds the picture strip: a previous button, the scrolling tile row and a next button laid side
 * by side at one fixed height. Button clicks step the row through ScrollWidget::move and switch a
 * button off at its end, while drags inside the row switch both buttons through scrollPosChange
 * instead. Tile clicks pass straight out as imageClicked. A single-shot timer, started on leave
 * and stopped on enter, emits hideSelf once the mouse has stayed away for the hide delay.
 */
#include "common/scrollwidgetw.h"

#include <QHBoxLayout>

#include "common/scrollwidget.h"
#include "common/widgetresources.h"
#include "context/qthemepath.h"
#include "core/logging.h"

namespace {

constexpr int kStripHeightPx = 148;

QString themed(const char *name)
{
    return zorv::QThemePath::instance()->resourcePath(QString::fromLatin1(name),
                                                      QStringLiteral("png"));
}

QString buttonStyle(const char *normal, const char *disabled)
{
    return QStringLiteral("QPushButton{background-color:rgba(8,15,15,80);border-image: url(") +
           themed(normal) +
           QStringLiteral(");}QPushButton:disabled{background-color:rgba(8,15,15,80);border-image:url(") +
           themed(disabled) + QStringLiteral("); }");
}

} // namespace

ScrollWidgetW::ScrollWidgetW(QWidget *parent)
    : QWidget(parent)
{
    // Registers the compiled-in button pictures before the style sheets below can refer to them;
    // later calls do nothing more.
    zorv::initCommonWidgetResources();

    setMinimumHeight(kStripHeightPx);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);

    m_preButton.setParent(this);
    m_nextButton.setParent(this);
    m_preButton.setStyleSheet(buttonStyle("pre", "pre_disabled"));
    m_nextButton.setStyleSheet(buttonStyle("next", "next_disabled"));
    m_preButton.setFixedSize(m_buttonWidth, kStripHeightPx);
    m_nextButton.setFixedSize(m_buttonWidth, kStripHeightPx);
    connect(&m_preButton, &QPushButton::clicked, this, &ScrollWidgetW::OnPre);
    connect(&m_nextButton, &QPushButton::clicked, this, &ScrollWidgetW::OnNext);

    m_scrollWidget = new ScrollWidget(this);
    connect(m_scrollWidget, &ScrollWidget::indexChande, this, &ScrollWidgetW::imageClicked);
    // Drag scrolling reports the ends through this signal: each button stays off while the row
    // stands at the end on its side.
    connect(m_scrollWidget, &ScrollWidget::scrollPosChange, this, [this](bool left, bool right) {
        m_preButton.setEnabled(!left);
        m_nextButton.setEnabled(!right);
    });

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_preButton);
    layout->addWidget(m_scrollWidget);
    layout->addWidget(&m_nextButton);

    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &ScrollWidgetW::hideSelf);
}

ScrollWidgetW::~ScrollWidgetW()
{
    delete m_scrollWidget;
    m_scrollWidget = nullptr;
}

void ScrollWidgetW::OnPre()
{
    bool arriveLeft = false;
    bool arriveRight = false;
    m_scrollWidget->move(false, arriveLeft, arriveRight);
    // A step left always leaves room on the right, so next is switched back on without a check;
    // move() only ever sets the flags, which is why both start false.
    m_nextButton.setEnabled(true);
    ZLOG << "is arrived left:" << arriveLeft << "is arrived right:" << arriveRight;
    if (arriveLeft)
        m_preButton.setEnabled(false);
}

void ScrollWidgetW::OnNext()
{
    bool arriveLeft = false;
    bool arriveRight = false;
    m_scrollWidget->move(true, arriveLeft, arriveRight);
    m_preButton.setEnabled(true);
    ZLOG << "is arrived left:" << arriveLeft << "is arrived right:" << arriveRight;
    if (arriveRight)
        m_nextButton.setEnabled(false);
}

void ScrollWidgetW::handleImpImgClick(int index)
{
    emit imageClicked(index);
}

void ScrollWidgetW::enterEvent(QEvent *event)
{
    m_hideTimer.stop();
    QWidget::enterEvent(event);
}

void ScrollWidgetW::leaveEvent(QEvent *event)
{
    // Each leave restarts the single-shot countdown, and an enter before it runs out cancels
    // hideSelf.
    m_hideTimer.start(m_hideDelayMs);
    QWidget::leaveEvent(event);
}
