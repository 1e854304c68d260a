#pragma once

#include "entity/playbackstc.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace zorv {

// The time line of a replay without its widgets: the marker list read from a
// time-line reply, the trigger that fires the markers of the second the video
// has reached, the jump flag, and the texts of the page messages "play-time"
// and "play-seek" for the forum page. The replay frames own one each and call
// it from their slots of the same names; everything runs on the GUI thread.
class ReplayTimeline
{
public:
    // The two replay frames differ here only in which events pause the video.
    enum class Variant { Ordinary, PrimaryClass };

    // What one scan of the trigger fired.
    struct Firing
    {
        // Copies of the markers that fired, in list order; each needs its own
        // event request.
        QVector<PlayBackStc> markers;
        // True when the player is to be paused, once for the whole scan
        // however many pausing markers fired in it.
        bool pause = false;
    };

    explicit ReplayTimeline(Variant variant = Variant::Ordinary);

    Variant variant() const { return m_variant; }

    // Reads a time-line reply (the text the replay event thread forwards
    // with op 0). Status 200 replaces the whole list with the items of types
    // 1 to 5 in reply order; any other status, "Error" or unreadable text is
    // a failure (false) and the list keeps its contents.
    bool HandleTimeLineData(const QString &text);

    // The markers in time-line order. The frame's painting writes markerX and
    // imageRect through the non-const access.
    const QVector<PlayBackStc> &markers() const { return m_markers; }
    QVector<PlayBackStc> &markers() { return m_markers; }

    // The trigger, given a position in ms: every marker of the position's
    // second that has not fired fires, unless the jump flag is set; the flag
    // is cleared after the scan. A position of 0 or less does nothing and
    // keeps the flag.
    Firing checkPlayBackEvents(qint64 position);

    // Set by every jump of the playback position (slider seek, resume, tag
    // jump): the next scan with a positive position fires nothing.
    void setJumpFlag() { m_jumped = true; }
    bool jumpFlag() const { return m_jumped; }

    // Every marker may fire again.
    void resetPlayBackFlags();

    // Whether an event type pauses the player when its marker fires:
    // ordinary class 1, 2, 3 and 5; primary class 1, 3 and 5.
    static bool pausesPlayer(int eventType, Variant variant);

    // The second of a video time as the trigger counts it: the milliseconds
    // in single precision divided by 1000, truncated toward zero.
    static int secondOf(qint64 ms);

    // {"oper":"play-time","time":<whole seconds>} when `ms` differs from the
    // last "play-time" given out (0 at start), which `ms` then becomes; the
    // empty text otherwise. Call it only when the message can be delivered.
    QString playTimeMessage(qint64 ms);
    qint64 lastPlayTimeSent() const { return m_lastPlayTimeMs; }

    // {"oper":"play-seek","time":<whole seconds>}, every time.
    static QString playSeekMessage(qint64 ms);

    // The box text of a failed time line.
    static QString timeLineFailedText();

private:
    Variant m_variant;
    QVector<PlayBackStc> m_markers;
    bool m_jumped = false;
    qint64 m_lastPlayTimeMs = 0;
};

} // namespace zorv
