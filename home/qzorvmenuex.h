#pragma once

#include <QWidget>

namespace Ui {
class QZorvMenuEx;
}

namespace zorv {

// The drop-down panel of the account button: five entries, each of which only
// emits its signal. The home window hosts it in its account menu, places it
// and acts on the signals; the panel never shows, hides or moves itself.
class QZorvMenuEx : public QWidget
{
    Q_OBJECT
public:
    explicit QZorvMenuEx(QWidget *parent = nullptr);
    ~QZorvMenuEx() override;

signals:
    void SigBtnSystemsetting();
    void SigBtnShiftaccount();
    void SigBtnHelpcenter();
    void SigBtnFeedback();
    void SigBtnAboutus();

private:
    Ui::QZorvMenuEx *ui;
};

} // namespace zorv
