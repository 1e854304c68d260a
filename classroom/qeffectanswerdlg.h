#pragma once

#include <QDialog>

class QLabel;
class QMoiveEx;

namespace zorv {

// The short animation over an answer result: a celebration for points won, a
// regret animation otherwise; half-way the points appear with "积分" (and
// "继续加油" for none). At the last frame it accepts, closes and deletes
// itself, so whoever keeps it holds a QPointer. Without a playable animation
// the texts show at once and the dialog ends on its own after a short while,
// so a modal run always returns. GUI thread only.
class QEffectAnswerDlg : public QDialog
{
    Q_OBJECT
public:
    // How long a dialog without a playable animation stays open.
    static constexpr int kNoAnimationEndMs = 1500;

    explicit QEffectAnswerDlg(int points);
    ~QEffectAnswerDlg() override;

    // Starts the animation (nothing when there is none).
    void start();

    // Owned; null after the end. The owner starts its movie (or calls start()).
    QMoiveEx *m_movie = nullptr;

    QLabel *label_effect = nullptr;
    QLabel *label_num = nullptr;
    QLabel *label_Tip = nullptr;
    QLabel *label_Strive = nullptr;

public slots:
    void handleHalf();

private:
    void buildForm();
    void finishEffect();

    int m_points = 0;
    bool m_finished = false;
};

} // namespace zorv
