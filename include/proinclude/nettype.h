#pragma once

namespace zorv {

// Request codes shared by every request client. A code travels with its
// request through the worker and selects the result signal "Sig" + name of the
// reply. 11 is not used.
enum NetType {
    WebPhoto = 1,
    LessonInfo = 2,
    RemoteSource = 3,
    SpkRspHeadImg = 4,
    Screenshot = 5,
    RaiseHand = 6,
    ReportStatus = 7,
    LessonReport = 8,
    Heartbeat = 9,
    NextLession = 10,
    TimeLine = 12,
    TimeLineEvent = 13,
    RecEventData = 14,
    OpenRedPacket = 15,
    Sign = 16,
    AnswerSheet = 17,
    DwonloadFile = 18,
    RedPacketsEvent = 19,
    AnswerCardEvent = 20,
    LessonTestEvent = 21,
    EffectEvent = 22,
    AddVoteEvent = 23,
    AddLessonCommentEvent = 24,
    ImportantTagsEvent = 25,
    ImportantImageEvent = 26,
    WatchLog = 27,
    OssSecret = 28,
    CheckReview = 29,
    ChatImg = 30,
    DownloadChatImg = 31,
    AppUrl = 32,
    AppImg = 33,
    TeamPho = 34,
    PKresult = 35,
    PKendresult = 36,
    PKMyTeamID = 37,
    GetPublicCourseList = 38,
    LiveTestRanking = 39,
    RecordTestRanking = 40,
    H5CourseEvent = 41,
    GetLivePlayQuestionData = 42,
    PostSensorsStudentVideo = 43,
    PostConfirmPwd = 44,
    PostSetDefaultPwd = 45,
};

} // namespace zorv
