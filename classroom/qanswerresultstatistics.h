#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "entity/qreplayanswer.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QTimer;
class QVBoxLayout;

namespace zorv {

// The panel of per-option answer percentages that the primary-class answer
// sheet lays over itself: one bar per option, green for the right options and
// grey for the others. Its close timer (started by the sheet) closes the panel
// and the sheet with it. GUI thread only.
class QAnswerResultStatistics : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShowMs = 5000;

    explicit QAnswerResultStatistics(QWidget *parent);
    ~QAnswerResultStatistics() override;

    // One bar group per entry of m_answerInfo.answer_option_percent.
    void buildBars();

    // Written by the sheet before buildBars.
    QRePlayAnswer m_answerInfo;
    // Child of the panel; the sheet starts it.
    QTimer *m_closeTimer = nullptr;

signals:
    void SigClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct BarGroup
    {
        QWidget *group = nullptr;
        QWidget *row = nullptr;
        QLabel *name = nullptr;
        QLabel *percent = nullptr;
        QProgressBar *bar = nullptr;
    };

    void handleCloseTimeout();

    QWidget *m_resultWidget = nullptr;
    QVBoxLayout *m_resultLayout = nullptr;
    QList<BarGroup> m_bars;
    QString m_rightStyle;
    QString m_otherStyle;
};

} // namespace zorv
