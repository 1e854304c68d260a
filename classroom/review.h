#pragma once

#include "framelesswindow.h"

#include <QVector>

class QPushButton;
class QTextEdit;

namespace zorv {

// The lesson evaluation: ten star buttons (two rows of five) and two comment
// boxes, run modally by the player frames. Closing or submitting ends it.
class Review : public FramelessWindow
{
    Q_OBJECT
public:
    explicit Review(QWidget *parent = nullptr);
    ~Review() override;

    // Greys every star and empties both comment boxes.
    void resetInput();

    QVector<QPushButton *> stars() const { return m_stars; }

private:
    void lightStars(int index);

    QVector<QPushButton *> m_stars;
    QTextEdit *m_teacherComment = nullptr;
    QTextEdit *m_lessonComment = nullptr;
};

} // namespace zorv
