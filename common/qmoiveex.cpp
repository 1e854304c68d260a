/*
 * Wraps one lazily created QMovie. setMovieFile loads a file and caches its frame count.
 * showInLabel attaches the movie to a label, scaled to the label's width. The movie's finished and
 * frameChanged signals run handleFinished and handleFrameChanged, which turn them into SigFinished
 * and SigHalf.
 */
#include "common/qmoiveex.h"

#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPixmap>

QMoiveEx::QMoiveEx(QWidget *parent, bool endWatch)
    : QWidget(parent)
    , m_endWatch(endWatch)
{
    movie();
}

QMoiveEx::~QMoiveEx()
{
    if (m_movie) {
        disconnect(m_movie, &QMovie::finished, this, &QMoiveEx::handleFinished);
        m_movie->stop();
        delete m_movie;
        m_movie = nullptr;
    }
}

QMovie *QMoiveEx::movie()
{
    if (!m_movie) {
        m_movie = new QMovie;
        connect(m_movie, &QMovie::finished, this, &QMoiveEx::handleFinished);
        connect(m_movie, &QMovie::frameChanged, this, &QMoiveEx::handleFrameChanged);
    }
    return m_movie;
}

bool QMoiveEx::setMovieFile(const QString &file)
{
    QMovie *animation = movie();
    if (file.isEmpty() || !QFile::exists(file))
        return false;
    animation->setFileName(file);
    if (m_scaledSize.width() > 0)
        animation->setScaledSize(m_scaledSize);
    // Cached for handleFrameChanged. A format that reports 0 frames makes both the end check and
    // the half-way check never match.
    m_frameCount = animation->frameCount();
    return true;
}

void QMoiveEx::showInLabel(QLabel *label, const QString &file)
{
    QMovie *animation = movie();
    if (!label)
        return;
    const QString path = file.isEmpty() ? animation->fileName() : file;
    if (!path.isEmpty() && QFile::exists(path)) {
        QPixmap picture;
        if (picture.load(path) && picture.width() > 0)
            animation->setScaledSize(
                QSize(label->width(), picture.height() * label->width() / picture.width()));
    }
    label->setMovie(animation);
}

void QMoiveEx::stop()
{
    movie()->stop();
}

void QMoiveEx::handleFinished()
{
    movie()->stop();
    emit SigFinished();
}

void QMoiveEx::handleFrameChanged(int frameNumber)
{
    if (!m_endWatch)
        return;
    // Stopping on the last frame keeps it on screen instead of looping.
    if (m_frameCount == frameNumber + 1) {
        movie()->stop();
        emit SigFinished();
        return;
    }
    // Half-way: with 20 frames, SigHalf fires on frame 9, the tenth, because 20 / 2 == 9 + 1.
    if (m_frameCount / 2 == frameNumber + 1)
        emit SigHalf();
}
