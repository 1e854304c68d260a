#pragma once

#include <QDialog>

#include "core/duetimer.h"

#include <memory>

class QLabel;
class QMoiveEx;
class QPropertyAnimation;
class QPushButton;
class QResizeEvent;
class QSoundEx;

namespace zorv {

// The praise effect over the video in primary classes: a still picture that
// zooms in over 200 ms and ends 1000 ms later (or an animation played once),
// a sound played twice and a tip pill. The creator fills `sound` itself.
// Like SEffectDialog it ends and deletes itself; with nothing to show it ends
// 1500 ms after start(). GUI thread only.
class SEffectDialogPri : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kZoomMs = 200;
    static constexpr int kHoldMs = 1000;
    static constexpr int kNothingToPlayEndMs = 1500;

    explicit SEffectDialogPri(QWidget *parent = nullptr);
    ~SEffectDialogPri() override;

    // A name ending in ".gif" plays as an animation; any other is a still picture.
    void setEffectFile(const QString &file);
    void start();

    QString tipText;
    // The creator sets its file and volume; null once the effect has ended.
    std::unique_ptr<QSoundEx> sound;

    struct Form
    {
        QPushButton *btnEff = nullptr;
        QWidget *widget = nullptr;
        QWidget *widget_2 = nullptr;
        QLabel *labelTip = nullptr;
        QLabel *label = nullptr;
        QLabel *label_2 = nullptr;
    };
    std::unique_ptr<Form> ui;

    // Owned; null once the effect has ended.
    QMoiveEx *m_movie = nullptr;
    int stillPicture = 0;
    // The hold after the zoom, and the end of an effect with nothing to play.
    DueTimer *closeTimer = nullptr;            // owned
    QPropertyAnimation *iconAnimation = nullptr; // owned

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void closeEffect();
    bool hasPlayableMovie() const;

    bool m_closed = false;
};

} // namespace zorv
