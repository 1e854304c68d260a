/*
 * Plays the primary-class praise overlay, choosing by file name between a still picture on btnEff
 * and an animation in label_2 placed over the button's rectangle. start() zooms the picture's icon
 * from half to full size in kZoomMs, after which closeTimer holds it for kHoldMs; an animation
 * ends with the holder's finished signal, and with neither, closeTimer fires after
 * kNothingToPlayEndMs. Every path reaches closeEffect, which acts once, stops the timer, releases
 * the holder and the sound, and accepts, closes and deletes the dialog. The sound plays twice and
 * tipText fills the centred pill.
 */
#include "classroom/seffectdialogpri.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>

#include "common/qmoiveex.h"
#include "common/qsoundex.h"
#include "core/logging.h"

namespace zorv {

SEffectDialogPri::SEffectDialogPri(QWidget *parent)
    : QDialog(parent)
    , sound(std::make_unique<QSoundEx>())
    , ui(std::make_unique<Form>())
{
    buildForm();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_movie = new QMoiveEx(ui->label_2, true);
    m_movie->hide();
    // Parented to the dialog, so it is destroyed along with it.
    closeTimer = new DueTimer(this);
    iconAnimation = new QPropertyAnimation(ui->btnEff, "iconSize", this);

    connect(closeTimer, &DueTimer::timeout, this, &SEffectDialogPri::closeEffect);
    connect(m_movie, &QMoiveEx::SigFinished, this, &SEffectDialogPri::closeEffect);
    // The hold starts only when the zoom finishes, so a still picture stays up about 200 + 1000 =
    // 1200 ms after start().
    connect(iconAnimation, &QPropertyAnimation::finished, this, [this] { closeTimer->start(kHoldMs); });
    ZLOG << "Init  SEffectDialogPri";
    setWindowTitle(QStringLiteral("Vantrel"));
}

SEffectDialogPri::~SEffectDialogPri() = default;

void SEffectDialogPri::buildForm()
{
    setObjectName(QStringLiteral("SEffectDialogPri"));
    resize(450, 519);

    ui->btnEff = new QPushButton(this);
    ui->btnEff->setObjectName(QStringLiteral("btnEff"));
    // The button fills the top 448 x 448 square; the pill row sits below it, from y 454.
    ui->btnEff->setGeometry(0, 0, 448, 448);
    ui->btnEff->setStyleSheet(QStringLiteral("border:0px;background:transparent;"));
    ui->btnEff->setIconSize(QSize(448, 448));

    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setGeometry(0, 454, 448, 65);
    ui->widget->setMinimumHeight(65);
    ui->widget->setMaximumHeight(65);
    auto *row = new QHBoxLayout(ui->widget);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretches on both sides keep the orange pill centred and only as wide as its text plus 32 px
    // on each side.
    row->addStretch();
    ui->widget_2 = new QWidget(ui->widget);
    ui->widget_2->setObjectName(QStringLiteral("widget_2"));
    ui->widget_2->setAttribute(Qt::WA_StyledBackground);
    ui->widget_2->setStyleSheet(QStringLiteral("QWidget#widget_2{font-size:24px;font-family:\"微软雅黑\";"
                                               "color:rgba(255,255,255,1);background-color:rgba(255,149,0,1);"
                                               "border-radius:30px;opacity:0.8;}"
                                               "QLabel{font-size:24px;color:rgba(255,255,255,1);background:transparent;}"));
    auto *pill = new QHBoxLayout(ui->widget_2);
    pill->setContentsMargins(32, 0, 32, 0);
    ui->labelTip = new QLabel(ui->widget_2);
    ui->labelTip->setObjectName(QStringLiteral("labelTip"));
    ui->labelTip->setMinimumHeight(60);
    ui->labelTip->setMaximumHeight(60);
    ui->labelTip->setFont(QFont(QStringLiteral("微软雅黑")));
    ui->labelTip->setAlignment(Qt::AlignCenter);
    pill->addWidget(ui->labelTip);
    row->addWidget(ui->widget_2);
    row->addStretch();

    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    // label and label_2 start outside the 450 px wide dialog, at x 500 and 540; for an animation
    // setEffectFile hides label and moves label_2 onto the button.
    ui->label->setGeometry(500, 10, 448, 448);

    ui->label_2 = new QLabel(QStringLiteral("TextLabel"), this);
    ui->label_2->setObjectName(QStringLiteral("label_2"));
    ui->label_2->setGeometry(540, 50, 54, 16);
}

void SEffectDialogPri::setEffectFile(const QString &file)
{
    // The check is case-sensitive: a name ending in ".GIF" is taken as a still picture.
    if (!file.endsWith(QStringLiteral(".gif"))) {
        ui->label_2->hide();
        ui->label->hide();
        ui->btnEff->show();
        const QPixmap picture(file);
        // The icon is sized to the button so the zoom's end value matches what is shown now.
        ui->btnEff->setIconSize(ui->btnEff->size());
        ui->btnEff->setIcon(QIcon(picture));
        // Any nonzero value selects the zoom path in start().
        stillPicture = 1;
        return;
    }
    // The animation takes the picture button's place, in the label that
    // carries the holder.
    ui->btnEff->hide();
    ui->label->hide();
    ui->label_2->setText(QString());
    ui->label_2->setGeometry(ui->btnEff->geometry());
    ui->label_2->show();
    if (m_movie && m_movie->setMovieFile(file))
        m_movie->showInLabel(ui->label_2, QString());
}

bool SEffectDialogPri::hasPlayableMovie() const
{
    return m_movie && !m_movie->m_movie->fileName().isEmpty() && m_movie->m_movie->isValid()
           && m_movie->m_movie->frameCount() > 0;
}

void SEffectDialogPri::start()
{
    if (stillPicture) {
        const QSize full = ui->btnEff->size();
        iconAnimation->setDuration(kZoomMs);
        // Example: a 448 x 448 button zooms from 224 x 224 to 448 x 448; KeepWhenStopped keeps the
        // dialog-owned animation after it ends.
        iconAnimation->setStartValue(full / 2);
        iconAnimation->setEndValue(full);
        iconAnimation->start(QAbstractAnimation::KeepWhenStopped);
    } else if (hasPlayableMovie()) {
        m_movie->m_movie->start();
    } else {
        // Nothing would ever end the effect; it must not stay over the video.
        closeTimer->start(kNothingToPlayEndMs);
    }
    if (sound)
        sound->play(2);
    ZLOG << tipText;
    ui->labelTip->setVisible(!tipText.isEmpty());
    ui->labelTip->setText(tipText);
}

void SEffectDialogPri::closeEffect()
{
    if (m_closed)
        return;
    m_closed = true;
    ZLOG << "SEffectDialogPri close: " << tipText;
    // Stopping the timer means no further timeout arrives while the deletion is pending.
    closeTimer->stop();
    if (m_movie) {
        m_movie->stop();
        m_movie->deleteLater();
        m_movie = nullptr;
    }
    sound.reset();
    accept();
    close();
    deleteLater();
}

void SEffectDialogPri::resizeEvent(QResizeEvent *event)
{
    if (m_movie)
        m_movie->showInLabel(ui->label_2, QString());
    QDialog::resizeEvent(event);
}

} // namespace zorv
