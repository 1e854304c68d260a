/*
 * Builds the reward card's widgets from its designer form into this frameless window when
 * constructed.
 */
#include "classroom/qcommentresult.h"

#include "ui_qcommentresult.h"

namespace zorv {

QCommentResult::QCommentResult(QWidget *parent)
    : FramelessWindow(parent)
    , ui(std::make_unique<Ui::QCommentResult>())
{
    ui->setupUi(this);
}

QCommentResult::~QCommentResult() = default;

} // namespace zorv
