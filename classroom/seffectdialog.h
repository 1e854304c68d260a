#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QMoiveEx;
class QResizeEvent;
class QSoundEx;

namespace zorv {

// The praise effect over the video in ordinary classes: an animation played
// once, a sound played twice and a tip line. The creator makes it with itself
// as parent, gives it the files and tipText, sizes and places it, calls
// start() and shows it; from then on it ends and deletes itself. Without a
// playable animation it ends 1500 ms after start(). GUI thread only.
class SEffectDialog : public QDialog
{
    Q_OBJECT
public:
    // How long an overlay without anything to play stays up.
    static constexpr int kNothingToPlayEndMs = 1500;

    explicit SEffectDialog(QWidget *parent = nullptr);
    ~SEffectDialog() override;

    // Empty or missing files are ignored.
    void setGifPath(const QString &file);
    void setSoundPath(const QString &file);
    void start();

    QString tipText;

    struct Form
    {
        QLabel *label = nullptr;
        QLabel *labelTip = nullptr;
    };
    std::unique_ptr<Form> ui;

    // Owned; null once the effect has ended.
    QMoiveEx *m_movie = nullptr;
    std::unique_ptr<QSoundEx> m_sound;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void closeEffect();
    bool hasPlayableMovie() const;

    bool m_closed = false;
};

} // namespace zorv
