#pragma once

#include "common/framelesswindow.h"

namespace Ui {
class AboutUsForm;
}

namespace zorv {

// The about window: the school's logo and name, the client's version and a
// rights notice. The home window keeps one and runs it modally at each pick;
// its close button hides it. GUI thread only.
class AboutUsForm : public FramelessWindow
{
    Q_OBJECT
public:
    explicit AboutUsForm(QWidget *parent = nullptr);
    ~AboutUsForm() override;

protected:
    // Draws the window's own background through the style, so its style
    // sheet applies to a plain QDialog subclass too.
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::AboutUsForm *ui = nullptr;
};

} // namespace zorv
