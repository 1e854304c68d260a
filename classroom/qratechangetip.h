#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace zorv {

// The one-line tip that the replay frames lay over the video while the stream
// quality changes. The frame shows and places it; a "done" text hides itself
// 3 s later. GUI thread only.
class QRateChangeTip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHideDelayMs = 3000;

    explicit QRateChangeTip(QWidget *parent = nullptr);
    ~QRateChangeTip() override;

    // The switching text for `quality`, or with `done` the switched text and
    // the hide delay.
    void showRateTip(const QString &quality, bool done);

    struct Form
    {
        QLabel *label_Rate_Tip = nullptr;
    };
    std::unique_ptr<Form> ui;

signals:
    void SigHide();

public slots:
    void handeHideDlg();

private:
    void buildForm();
};

} // namespace zorv
