#include "classroom/samplenoteframe.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

#include "ui_samplenoteframe.h"

namespace zorv {

namespace {

constexpr int kTextPaddingPx = 100;

} // namespace

SampleNoteFrame::SampleNoteFrame(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SampleNoteFrame>())
    , m_frame(new QFrame(this))
{
    ui->setupUi(m_frame);
    m_frame->move(0, 0);
    resize(m_frame->size());
    // The frameless hint alone: with a parent the strip is a child widget of
    // it, so it moves and hides with its target.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Vantrel"));
    // Hidden until showOnWidget, also when its parent is shown first.
    hide();
}

SampleNoteFrame::~SampleNoteFrame() = default;

QLabel *SampleNoteFrame::label() const
{
    return ui->label;
}

void SampleNoteFrame::showOnWidget(QWidget *target)
{
    if (!target) {
        show();
        return;
    }
    // The label's look comes from its style sheet, which applies only once
    // the widget is polished: measure with the font the text is drawn in.
    ui->label->ensurePolished();
    const int textWidth = QFontMetrics(ui->label->font()).boundingRect(ui->label->text()).width();
    const int frameHeight = m_frame->height();
    if (textWidth > m_frame->width()) {
        m_frame->resize(textWidth + kTextPaddingPx, frameHeight);
        resize(textWidth + kTextPaddingPx, frameHeight);
    }
    // The strip is a child of the target, so the place is in the target's
    // own coordinates; a target lower than the strip still gets y >= 0.
    const int x = (target->width() - m_frame->width()) / 2;
    const int y = qAbs((target->height() - frameHeight) / 2);
    move(x, y);
    show();
}

} // namespace zorv
