#pragma once

#include <QString>
#include <QtGlobal>

// The shared vocabulary of the replay frames and the replay event thread.

// One queued request of the replay event thread.
struct RePlayRequest
{
    // What to fetch, a RePlayOpType value.
    int opType = 0;
    // Event type of the marker, sent as event_type; 0 in a time-line request.
    int eventType = 0;
    // Object id of the event, sent as event_object_id; 0 in a time-line request.
    qint64 eventObjectId = 0;
    // Teacher video the time line belongs to: "major_first", "assistant_first"
    // or "assistant_second". Event requests carry "major_first".
    QString videoType;
    // Teaching stage of that video, "1" or "2".
    QString teachingStage;
};

// What a request fetches; also the first argument of SigTimeLineData. The
// event values are the event types of the time line.
namespace RePlayOpType {
enum Value : int {
    TimeLine = 0,
    RedPackets = 1,
    AnswerCard = 2,
    LessonTest = 3,
    Effect = 4,
    H5Course = 5,
};
} // namespace RePlayOpType

// Which teacher video of a lesson plays.
enum TeacherReplay : int {
    MajorFirst = 0,      // the lecture video, "major_first"
    AssistantFirst = 1,  // the first tutoring video, "assistant_first"
    AssistantSecond = 2, // the second tutoring video, "assistant_second"
};

// Stream quality of the replay frame.
enum VideoRateEM : int {
    RateLD = 0,
    RateSD = 1,
    RateHD = 2,
    RateSource = 3,
};

namespace zorv {

// The name shown for a quality index: 0 "流畅", 1 "标清", 2 "高清", 3 "原画";
// any other index gives the empty text.
QString videoRateName(int rate);

} // namespace zorv
