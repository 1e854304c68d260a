#pragma once

#include <QDialog>

#include <memory>

class QFrame;
class QLabel;

namespace Ui {
class SampleNoteFrame;
}

namespace zorv {

// A short note on a widget: a dark, fully rounded strip with one line of white
// text, centred on its target. It has no timer of its own: whoever shows it
// hides and deletes it (usually 3000 ms later, with the target as the timer's
// context). Built with a parent it is a child widget of that parent.
// GUI thread only.
class SampleNoteFrame : public QDialog
{
    Q_OBJECT
public:
    explicit SampleNoteFrame(QWidget *parent = nullptr);
    ~SampleNoteFrame() override;

    // The text line; the user sets the text before showOnWidget.
    QLabel *label() const;
    QFrame *innerFrame() const { return m_frame; }

    // Widens the strip for a long text, centres it on `target` (its parent)
    // and shows it; without a target it is shown where it is.
    void showOnWidget(QWidget *target);

    std::unique_ptr<Ui::SampleNoteFrame> ui;

private:
    QFrame *m_frame = nullptr; // child; carries the form
};

} // namespace zorv
