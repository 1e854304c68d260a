#pragma once

// What the replay-frame tests share: one lesson window's worth of player
// facade and host, and the frame variant the lesson view would choose, built
// as a probe that reaches the frame's state.
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "playback/liverecplayerframe.h"
#include "playback/liverecprimaryclass.h"
#include "playback/replaylogic.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolserver.h"

#include <QGridLayout>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// The frame's state as the tests read and set it.
class ReplayProbe
{
public:
    virtual ~ReplayProbe() = default;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 restartPosition() const = 0;
    virtual void setMarkers(const QVector<PlayBackStc> &markers) = 0;
    virtual QVector<PlayBackStc> markers() const = 0;
    virtual PlayBackStc hoverMarker() const = 0;
    virtual QVector<int> qualities() const = 0;
    virtual void closePopups(int keep) = 0;
    virtual void setRightColumnShown(bool shown) = 0;
    virtual void fitVideo() = 0;
    virtual void setReplayType(int type) = 0;
    virtual void setSavedPosition(int type, qint64 ms) = 0;
    virtual void playOver() = 0;
    virtual void setResumePosition(qint64 ms) = 0;
    // The clock of the buffering reports, and the time of the last report
    // (the frame's construction until the first).
    virtual void setClock(std::function<qint64()> clock) = 0;
    virtual qint64 lastBufferReport() const = 0;
    // Whether the tags button may show (false once a reply without tags came).
    virtual bool tagsAllowed() const = 0;
    // The chat pictures the viewer knows, and whether each has loaded.
    virtual int chatPictureCount() const = 0;
    virtual bool chatPictureLoaded(int index) const = 0;
};

template<typename Frame>
class ProbeOf : public Frame, public ReplayProbe
{
public:
    using Frame::Frame;
    void setPosition(qint64 ms) override { this->m_iCurPos = ms; }
    qint64 position() const override { return this->m_iCurPos; }
    qint64 restartPosition() const override { return this->m_iRestartPos; }
    void setMarkers(const QVector<PlayBackStc> &markers) override { this->m_timeline.markers() = markers; }
    QVector<PlayBackStc> markers() const override { return this->m_timeline.markers(); }
    PlayBackStc hoverMarker() const override { return this->m_hoverMarker; }
    QVector<int> qualities() const override { return this->m_vecQuality; }
    void closePopups(int keep) override { this->closePopupsExcept(keep); }
    void setRightColumnShown(bool shown) override { this->m_bRightColumnShown = shown; }
    void fitVideo() override { this->fitVideoWidth(); }
    void setReplayType(int type) override { this->m_iReplayType = type; }
    void setSavedPosition(int type, qint64 ms) override
    {
        for (auto &entry : this->m_lastPlayInfo.replayPositions) {
            if (entry.kind == type)
                entry.position = ms;
        }
    }
    void playOver() override { this->PlayOver(); }
    void setResumePosition(qint64 ms) override { this->m_lastPlayInfo.position = ms; }
    void setClock(std::function<qint64()> clock) override { this->m_clockMs = std::move(clock); }
    qint64 lastBufferReport() const override { return this->m_tsBufferReport; }
    bool tagsAllowed() const override { return this->m_bTagsBtnAllowed; }
    int chatPictureCount() const override { return this->m_previewImgs.size(); }
    bool chatPictureLoaded(int index) const override
    {
        return index >= 0 && index < this->m_previewImgs.size() && this->m_previewImgs.at(index)->loaded;
    }
};

using ProbeFrame = ProbeOf<zorv::LiveRecPlayerFrame>;
using ProbePrimary = ProbeOf<zorv::LiveRecPrimaryClass>;

// One lesson window's worth: the facade and a 1280x720 host with the engine's
// picture under the frame.
struct Stage
{
    explicit Stage(zorv::QPlayerBase *engine = nullptr)
    {
        player.m_curPlayer = engine ? engine : player.engine(1);
        host = std::make_unique<QWidget>();
        host->resize(1280, 720);
        auto *layout = new QGridLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(player.m_curPlayer->widget(), 0, 0);
    }
    ~Stage()
    {
        delete frame.data();
        // The engine's widget belongs to the facade, not to the host.
        if (player.m_curPlayer && player.m_curPlayer->widget()->parentWidget() == host.get())
            player.m_curPlayer->widget()->setParent(nullptr);
        host.reset();
    }
    // The variant the lesson view would choose, as a probe.
    zorv::ReplayFrameBase *build()
    {
        const bool primary =
            zorv::ReplayLogic::isPrimaryClass(zorv::ServerContext::instance()->m_lessonInfo->teach_type);
        if (primary) {
            auto *made = new ProbePrimary(&player, host.get());
            frame = made;
            probe = made;
        } else {
            auto *made = new ProbeFrame(&player, host.get());
            frame = made;
            probe = made;
        }
        static_cast<QGridLayout *>(host->layout())->addWidget(frame, 0, 0);
        frame->raise();
        return frame;
    }
    template<typename T>
    T *child(const char *name) const
    {
        return frame->findChild<T *>(QString::fromLatin1(name));
    }
    // Waits until the frame's forum page has loaded, its bridge script came
    // from `server` and the bridge carries messages: the page records a marker
    // sent to it (it stays among the page's received messages).
    void waitForPage(const kavolo::test::SchoolServer &server)
    {
        QCefWebView *view = frame->findChild<QCefWebView *>();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->hasLoadedPage(), 30000);
        QVERIFY(server.waitForRequest(QStringLiteral("/pages/school.js"), 30000));
        const QString marker = QStringLiteral(R"({"oper":"test-ready"})");
        const bool ready = server.resendUntil(
            [&] { view->sendJsonToWeb(marker); },
            [&] { return kavolo::test::SchoolPageBridge::received(server, QStringLiteral("default")).contains(marker); },
            500, 30000);
        if (!ready) {
            QStringList seen;
            for (const auto &request : server.requests())
                seen << request.time.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + QString::fromLatin1(request.method)
                            + QLatin1Char(' ') + QString::fromLatin1(request.target);
            qWarning("the page's requests:\n%s", qPrintable(seen.join(QLatin1Char('\n'))));
        }
        QVERIFY2(ready, "the forum page's bridge never answered");
    }

    zorv::Player player;
    std::unique_ptr<QWidget> host;
    QPointer<zorv::ReplayFrameBase> frame;
    ReplayProbe *probe = nullptr;
};

// The replay lesson `data` as the context's lesson, in the pupil's course
// "5", with the class kind the course page hands over with its request.
inline void loadReplayData(const QJsonObject &data, const QString &teachType)
{
    zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(kavolo::test::SchoolRecordedLesson::lessonInfoBody(data));
    lesson->student_course_id = QStringLiteral("5");
    lesson->teach_type = teachType;
}

// Lesson "12" of course "7" served by `server` with `options`, loaded as above.
inline void loadReplayLesson(const kavolo::test::SchoolServer &server,
                             const kavolo::test::SchoolReplayLesson::Options &options)
{
    loadReplayData(kavolo::test::SchoolReplayLesson::lessonData(server.baseUrl(), QStringLiteral("12"),
                                                                QStringLiteral("7"), options),
                   options.teachType);
}
