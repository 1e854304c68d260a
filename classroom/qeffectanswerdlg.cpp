/*
 * Plays a result animation from the Effects folder beside the executable, in a frameless,
 * always-on-top dialog. The constructor picks the animation and the colours by the points, hides
 * the texts and wires the movie's half and end signals. handleHalf shows the texts, and
 * finishEffect ends the dialog once. When no frame can be played, the texts appear at once and a
 * timer takes the place of the end signal.
 */
#include "classroom/qeffectanswerdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMovie>

#include "common/qmoiveex.h"
#include "core/duetimer.h"
#include "core/logging.h"

namespace zorv {

namespace {

// Joins the style items; the tabs only separate them, as whitespace in a style sheet.
const QString kStyleSeparator = QStringLiteral("\t\t\t\t\t\t");

QString effectFile(const QString &name)
{
    // e.g. "regret.gif" resolves to Effects/regret.gif under the executable's folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects/") + name);
}

} // namespace

// Created without a parent, the dialog is a top-level window of its own.
QEffectAnswerDlg::QEffectAnswerDlg(int points)
    : QDialog(nullptr)
    , m_points(points)
{
    buildForm();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The three texts stay hidden until handleHalf.
    label_num->hide();
    label_Tip->hide();
    label_Strive->hide();

    m_movie = new QMoiveEx(this, true);
    m_movie->hide();

    // Zero or negative points count as not won and get the regret animation and grey text.
    const bool won = points > 0;
    const QString file = effectFile(won ? QStringLiteral("Congratulations.gif") : QStringLiteral("regret.gif"));
    const QString colour = won ? QStringLiteral("color:rgba(255,87,51,1);") : QStringLiteral("color:rgba(144,147,153,1);");

    label_Tip->setStyleSheet(QStringList{QStringLiteral("max-width:40px;"), QStringLiteral("max-height:20px;"),
                                         QStringLiteral("min-width:40px;"), QStringLiteral("min-height:20px;"),
                                         QStringLiteral("font-size:14px;"), QStringLiteral("font-family:微软雅黑;"),
                                         QStringLiteral("font-weight:500;"), QStringLiteral("line-height:24px;"),
                                         QStringLiteral("opacity:1;"), colour}
                                 .join(kStyleSeparator));
    label_num->setStyleSheet(QStringList{QStringLiteral("max-width:100px;"), QStringLiteral("max-height:59px;"),
                                         QStringLiteral("min-width:100px;"), QStringLiteral("min-height:59px;"),
                                         QStringLiteral("font-size:48px;"), QStringLiteral("font-family:微软雅黑;"),
                                         QStringLiteral("font-weight:bold;"), QStringLiteral("line-height:24px;"),
                                         QStringLiteral("opacity:1;"), colour}
                                 .join(kStyleSeparator));

    // A file that fails to load is never shown in the label; the playable check below still
    // handles it.
    const bool loaded = m_movie->setMovieFile(file);
    if (loaded)
        m_movie->showInLabel(label_effect, QString());
    label_num->setText(QString::number(points));

    // Queued: the end may be reported while the owner is still starting the
    // movie, before its modal run has begun; the run must see it.
    connect(m_movie, &QMoiveEx::SigFinished, this, &QEffectAnswerDlg::finishEffect, Qt::QueuedConnection);
    connect(m_movie, &QMoiveEx::SigHalf, this, &QEffectAnswerDlg::handleHalf);
    setWindowTitle(QStringLiteral("Vantrel"));

    const bool playable = loaded && m_movie->m_movie->isValid() && m_movie->m_movie->frameCount() > 0;
    if (!playable) {
        ZLOG << "answer effect has no playable animation:" << file;
        // Without an animation there is no half-way signal, so the texts show straight away.
        handleHalf();
        // An empty movie reports its end as soon as it is started; the
        // fixed delay below ends the dialog instead.
        disconnect(m_movie, &QMoiveEx::SigFinished, this, &QEffectAnswerDlg::finishEffect);
        // With kNoAnimationEndMs at 1500, the texts stay up for 1.5 s before the dialog ends.
        DueTimer::singleShot(kNoAnimationEndMs, this, [this] { finishEffect(); });
    }
}

QEffectAnswerDlg::~QEffectAnswerDlg() = default;

void QEffectAnswerDlg::buildForm()
{
    setObjectName(QStringLiteral("QEffectAnswerDlg"));
    resize(510, 486);
    setWindowTitle(QStringLiteral("QEffectAnswerDlg"));

    label_effect = new QLabel(this);
    label_effect->setObjectName(QStringLiteral("label_effect"));
    label_effect->setGeometry(30, 10, 460, 460);
    label_effect->setStyleSheet(QStringLiteral("max-width:460px;\nmax-height:460px;\nmin-width:460px;\n"
                                               "min-height:460px;\nopacity:1;"));

    label_num = new QLabel(QStringLiteral("0"), this);
    label_num->setObjectName(QStringLiteral("label_num"));
    // x 210 with width 100 centres the number at 260, which is the centre of the 460 px effect
    // label placed at x 30.
    label_num->setGeometry(210, 189, 100, 59);
    label_num->setAlignment(Qt::AlignCenter);

    label_Tip = new QLabel(QStringLiteral("积分"), this);
    label_Tip->setObjectName(QStringLiteral("label_Tip"));
    label_Tip->setGeometry(245, 249, 40, 20);

    label_Strive = new QLabel(QStringLiteral("继续加油"), this);
    label_Strive->setObjectName(QStringLiteral("label_Strive"));
    label_Strive->setGeometry(225, 277, 70, 20);
    label_Strive->setAlignment(Qt::AlignCenter);
    label_Strive->setStyleSheet(QStringLiteral("max-width:70px;\nmax-height:20px;\nmin-width:70px;\n"
                                               "min-height:20px;\nfont-size:14px;\nfont-family:微软雅黑;\n"
                                               "font-weight:500;\nline-height:24px;\n"
                                               "color:rgba(144,147,153,1);\nopacity:1;"));
}

void QEffectAnswerDlg::start()
{
    // Does nothing once finishEffect has released the movie, or when it has no inner movie.
    if (m_movie && m_movie->m_movie)
        m_movie->m_movie->start();
}

void QEffectAnswerDlg::handleHalf()
{
    label_num->show();
    label_Tip->show();
    // "继续加油" shows only for zero or negative points.
    if (m_points <= 0)
        label_Strive->show();
}

void QEffectAnswerDlg::finishEffect()
{
    // Later calls do nothing, so the dialog is accepted and deleted only once.
    if (m_finished)
        return;
    m_finished = true;
    if (m_movie) {
        m_movie->stop();
        // The end is reported by the animation itself: release it later.
        m_movie->deleteLater();
        m_movie = nullptr;
    }
    // accept ends a modal exec with Accepted. deleteLater frees the dialog only after control
    // returns to the event loop, so the caller of exec can still return through it.
    accept();
    close();
    deleteLater();
}

} // namespace zorv
