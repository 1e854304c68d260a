/*
 * Plays a one-off praise overlay: buildForm lays a full-size animation label over a fixed-height
 * tip pill, setGifPath and setSoundPath load the files, and start() runs the animation, plays the
 * sound twice and shows tipText. The effect ends in closeEffect, reached from the holder's
 * finished signal or from a fallback timer when nothing is playable. closeEffect acts once,
 * releases the holder and the sound, then accepts, closes and deletes the dialog. resizeEvent
 * re-fits the animation to the label on every resize.
 */
#include "classroom/seffectdialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QMovie>

#include "common/qmoiveex.h"
#include "common/qsoundex.h"
#include "core/duetimer.h"
#include "core/logging.h"

namespace zorv {

SEffectDialog::SEffectDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Form>())
{
    buildForm();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_movie = new QMoiveEx(ui->label, true);
    m_movie->hide();
    m_sound = std::make_unique<QSoundEx>();
    // The holder's finish is the normal end of the effect; closeEffect ignores every call after
    // the first.
    connect(m_movie, &QMoiveEx::SigFinished, this, &SEffectDialog::closeEffect);
    ZLOG << "Init  SEffectDialog";
    setWindowTitle(QStringLiteral("Vantrel"));
}

SEffectDialog::~SEffectDialog() = default;

void SEffectDialog::buildForm()
{
    setObjectName(QStringLiteral("SEffectDialog"));
    resize(670, 581);

    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    grid->addWidget(ui->label, 0, 0);

    ui->labelTip = new QLabel(this);
    ui->labelTip->setObjectName(QStringLiteral("labelTip"));
    ui->labelTip->setMinimumHeight(60);
    ui->labelTip->setMaximumHeight(60);
    QFont font(QStringLiteral("PingFangSC-Semibold"));
    font.setWeight(75);
    ui->labelTip->setFont(font);
    ui->labelTip->setStyleSheet(QStringLiteral("font-size:24px;color:rgba(255,255,255,1);"
                                               "background-color:rgba(255,87,51,1);border-radius:30px;opacity:0.8;"));
    ui->labelTip->setAlignment(Qt::AlignCenter);
    // Rows 1 and 2 stay empty, so the label in row 0 takes the remaining height while the tip
    // keeps its 60 px at the bottom.
    grid->addWidget(ui->labelTip, 3, 0);
}

void SEffectDialog::setGifPath(const QString &file)
{
    if (m_movie && m_movie->setMovieFile(file))
        m_movie->showInLabel(ui->label, QString());
}

void SEffectDialog::setSoundPath(const QString &file)
{
    if (!m_sound || !m_sound->setSource(file))
        return;
    m_sound->setVolume(0.5);
}

bool SEffectDialog::hasPlayableMovie() const
{
    // A null holder, an empty file name, an invalid file or zero frames each count as not
    // playable, and start() then uses the timer.
    return m_movie && !m_movie->m_movie->fileName().isEmpty() && m_movie->m_movie->isValid()
           && m_movie->m_movie->frameCount() > 0;
}

void SEffectDialog::start()
{
    if (hasPlayableMovie()) {
        m_movie->m_movie->start();
    } else {
        // Nothing would ever end the effect; it must not stay over the video.
        DueTimer::singleShot(kNothingToPlayEndMs, this, [this] { closeEffect(); });
    }
    if (m_sound)
        m_sound->play(2);
    ZLOG << tipText;
    ui->labelTip->setVisible(!tipText.isEmpty());
    ui->labelTip->setText(tipText);
}

void SEffectDialog::closeEffect()
{
    if (m_closed)
        return;
    m_closed = true;
    ZLOG << "SEffectDialog close: " << tipText;
    if (m_movie) {
        m_movie->stop();
        // The end may be reported from inside the holder: release it later.
        m_movie->deleteLater();
        m_movie = nullptr;
    }
    m_sound.reset();
    accept();
    close();
    // The dialog deletes itself once control returns to the event loop, so a creator must not use
    // its pointer after the effect ends.
    deleteLater();
}

void SEffectDialog::resizeEvent(QResizeEvent *event)
{
    // After closeEffect the holder is null, so a late resize no longer touches it.
    if (m_movie)
        m_movie->showInLabel(ui->label, QString());
    QDialog::resizeEvent(event);
}

} // namespace zorv
