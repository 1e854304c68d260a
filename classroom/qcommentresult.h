#pragma once

#include "common/framelesswindow.h"

#include <memory>

namespace Ui {
class QCommentResult;
}

namespace zorv {

// The small reward card shown over the lesson review after a successful
// evaluation ("评价成功", "+5" and a coin). The review fills, places and
// closes it. GUI thread only.
class QCommentResult : public FramelessWindow
{
    Q_OBJECT
public:
    explicit QCommentResult(QWidget *parent = nullptr);
    ~QCommentResult() override;

    std::unique_ptr<Ui::QCommentResult> ui;
};

} // namespace zorv
