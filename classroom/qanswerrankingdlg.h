#pragma once

#include "entity/qreplayanswer.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zorv {

// The top-ten ranking of a primary-class answer sheet: a title and one row
// (place and name) per pupil of the answer's top ten, each sliding in after
// the one before. The lesson view makes it once, with itself as parent, and
// places it. GUI thread only.
class QAnswerRankingDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowAnimationMs = 200;

    explicit QAnswerRankingDlg(QWidget *parent = nullptr);
    ~QAnswerRankingDlg() override;

    // Replaces the rows by the answer's top ten.
    void setRankingData(const QRePlayAnswer &answer);

    // The rows, in place order.
    QList<QLabel *> rows() const { return m_rows; }

private:
    QVBoxLayout *m_layout = nullptr;
    QList<QLabel *> m_rows;
};

} // namespace zorv
