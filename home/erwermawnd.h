#pragma once

#include "common/unregularwnd.h"

namespace zorv {

// The app-download pop-up of the home window: a window shaped by the theme
// picture "erweima" that cannot be dragged. GUI thread only.
class ErwermaWnd : public UnRegularWnd
{
    Q_OBJECT
public:
    explicit ErwermaWnd(const QString &picturePath);
    ~ErwermaWnd() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace zorv
