#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QMovie;

// Owns one animated picture (QMovie) for effect overlays and loading
// animations. With the end-watch flag it stops the animation on its last
// frame and reports the half-way frame and the end. Users start the movie
// themselves. GUI thread only.
class QMoiveEx : public QWidget
{
    Q_OBJECT
public:
    explicit QMoiveEx(QWidget *parent = nullptr, bool endWatch = false);
    ~QMoiveEx() override;

    // False for an empty name or a missing file (the movie stays as it was);
    // otherwise the movie takes the file and m_scaledSize when set.
    bool setMovieFile(const QString &file);
    // Shows the movie in `label`, scaled to the label's width with the aspect
    // ratio of `file` (empty: the movie's own file). Does not start it.
    void showInLabel(QLabel *label, const QString &file);
    void stop();

    // Owned; public so that users start it and read its state.
    QMovie *m_movie = nullptr;
    // Applied by setMovieFile() when its width is above 0.
    QSize m_scaledSize{-1, -1};

signals:
    void SigFinished();
    void SigHalf();

public slots:
    void handleFinished();
    void handleFrameChanged(int frameNumber);

private:
    // Creates the movie again should it be gone.
    QMovie *movie();

    int m_frameCount = 0;
    bool m_endWatch = false;
};
