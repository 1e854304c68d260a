#pragma once

// What the recorded-lesson frame's tests share: a lesson window's worth of
// widgets around the frame, and a closer for the modal windows it opens.
#include "common/layoutwidget.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "lesson/recordplayerframe.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kavolo::test {

inline QString labelTexts(QWidget *widget)
{
    QStringList texts;
    const auto labels = widget->findChildren<QLabel *>();
    for (QLabel *label : labels)
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Closes every modal window that opens while it lives and keeps what each
// showed; `during` runs while the window is still open.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_busy)
                return;
            m_busy = true;
            classes << QString::fromLatin1(modal->metaObject()->className());
            texts << labelTexts(modal);
            if (during)
                during();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            m_busy = false;
        });
        m_timer.start(30);
    }
    std::function<void()> during;
    QStringList classes;
    QStringList texts;

private:
    QTimer m_timer;
    bool m_busy = false;
};

// A lesson window's worth: the facade over a given engine (the library
// engine when none is given) and a 1280x720 host laid out like the lesson
// view, with the picture under the frame: the picture keeps the width the
// frame gives it, left-aligned, while the frame takes the whole grid. The
// host goes first, then the facade.
struct RecordedStage
{
    explicit RecordedStage(zorv::QPlayerBase *engine = nullptr)
    {
        player.m_curPlayer = engine ? engine : player.engine(1);
        host = std::make_unique<QWidget>();
        host->resize(1280, 720);
        auto *layout = new QGridLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new LayoutWidget(host.get());
        grid->setStretch(QStringLiteral("518,518,244"), QStringLiteral("1,1,1"));
        grid->fixedRowHeights.insert(2, 60);
        layout->addWidget(grid, 0, 0);
        QWidget *picture = player.m_curPlayer->widget();
        grid->addWidget(picture, 0, 0, 3, 3, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        picture->show();
    }
    ~RecordedStage()
    {
        // The engine's widget belongs to the facade, not to the host.
        if (player.m_curPlayer && player.m_curPlayer->widget()->parentWidget() == grid)
            player.m_curPlayer->widget()->setParent(nullptr);
        host.reset();
    }
    zorv::RecordPlayerFrame *build()
    {
        frame = new zorv::RecordPlayerFrame(&player, nullptr);
        grid->addWidget(frame, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
        frame->show();
        frame->raise();
        grid->updateLayout();
        return frame;
    }
    template<typename T>
    T *child(const char *name) const
    {
        return frame->findChild<T *>(QString::fromLatin1(name));
    }
    // The media opened with the engine's duration and plays.
    void playing()
    {
        emit player.opened();
        player.handlePlayerStatusChange(PS_Playing);
    }
    void tick(qint64 ms) { player.handlePositionChanged(ms); }
    bool shown(const char *name) const { return !child<QWidget>(name)->isHidden(); }

    zorv::Player player;
    std::unique_ptr<QWidget> host;
    LayoutWidget *grid = nullptr;
    zorv::RecordPlayerFrame *frame = nullptr;
};

} // namespace kavolo::test
