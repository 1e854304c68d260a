// Feeds one text to a record reader of the lesson data model. The first byte
// picks the reader; the rest is the reply or room message, given to the reader
// in the form it takes (bytes, text or an already parsed object).
#include "entity/importanttagsentity.h"
#include "entity/qanswerdata.h"
#include "entity/qbaseentity.h"
#include "entity/qchatimglist.h"
#include "entity/qeffecteventdata.h"
#include "entity/qeffectinfo.h"
#include "entity/qh5data.h"
#include "entity/qh5eventdata.h"
#include "entity/qheartbeat.h"
#include "entity/qinvitespeakdata.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlessontesteventdata.h"
#include "entity/qlivedata.h"
#include "entity/qlivestartdata.h"
#include "entity/qloginresult.h"
#include "entity/qosssecretent.h"
#include "entity/qoutsidedata.h"
#include "entity/qpingnetaddr.h"
#include "entity/qpkinfomation.h"
#include "entity/qplaylivegeteventdata.h"
#include "entity/qplayurl.h"
#include "entity/qquestionevent.h"
#include "entity/qquestionlist.h"
#include "entity/qredpacketeventdata.h"
#include "entity/qreplayanswer.h"
#include "entity/qreportstatus.h"
#include "entity/qspecialeffects.h"
#include "entity/qstudentinfo.h"
#include "entity/qteacherinfo.h"
#include "entity/qtimelinedata.h"
#include "entity/qvideodata.h"
#include "entity/qvotedata.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace zorv;

namespace {

// One fuzz input in the three forms the readers accept, all built from the same bytes after the
// selector byte, so each table entry can take whichever form its record reads.
struct Input
{
    // The bytes after the selector byte; empty when the input is a single byte.
    QByteArray bytes;
    // UTF-8 decoding of bytes; invalid sequences still give a string, so text readers always get
    // some input.
    QString text;
    // Whatever jsonObjectFromBytes makes of bytes; readers that take this never see the raw text.
    QJsonObject object;
};

using Reader = void (*)(const Input &);

// Entry order is part of the corpus: the selector byte indexes this table modulo its size, so
// adding, removing or reordering entries sends saved inputs to other readers. A record that reads
// more than one form appears once per form. Each entry builds a fresh record, so nothing carries
// over from one input to the next. The table holds 68 entries.
const Reader kReaders[] = {
    [](const Input &in) { ImportantTagsEntity r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QAnswerData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QAnswerData r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QRecordAnswerData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QChatImgRes r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QChatImgList r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QEffectEventData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QEffectEventData r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QEffectInfo r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QH5Data r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QH5CoursewareMode r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QH5CoursewareList r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QH5EventData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QH5EventData r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QFinishWatch r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QFinishWatch r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QCommentShow r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QScreenshotData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QInviteSpeakData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPkTeam r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLessonInfoEnt r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QExercise r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QQuesstionTime r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPaperInfo r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLessonTestEventData r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QLessonTestEventData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLessonTestEventData r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QWebsocket r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLiveData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLiveStartData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLoginStorage r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QOperMessage r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLessonOperMessage r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPwdConfirm r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QAppUrl r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QOssSecretEnt r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QOutSideData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPingNetAddr r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QPingNetAddr r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPKInfomation r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QPKInfomation r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPlayLiveGetEventData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QPlayUrl r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QQuestionExercise r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QQuestionEvent r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QQuestionOptions r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QQuestionList r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QRedPacketEventData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QRedPacketEventData r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QRecordOpenRedPacket r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QRecordOpenRedPacket r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QAnswerOptionPercent r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QAnswerOptionTop10 r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QRePlayAnswer r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QRePlayAnswer r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QReportStatus r; r.AnalyzeJosnToEntity(in.bytes); },
    [](const Input &in) { QReportStatus r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QSpecialEffects r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QSpecialEffects r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QStudentInfo r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QTeacherInfo r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QTimeLineData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QTimeLineData r; r.AnalyzeJosnToEntity(in.text); },
    [](const Input &in) { QPlayInfo r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QVideoData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QVoteData r; r.AnalyzeJosnToEntity(in.object); },
    [](const Input &in) { QLoginResult r; r.FillFromReply(in.object); },
    [](const Input &in) { QBaseEntity r; r.AnalyzeResponseHead(in.object); },
};

// Taken from the array itself, so a new entry needs no other change. With 68 entries, the 256
// selector values give entries 0 to 51 four values each and entries 52 to 67 three, since 256 = 3
// * 68 + 52.
constexpr size_t kReaderCount = sizeof(kReaders) / sizeof(kReaders[0]);

} // namespace

// Entry point called by the fuzzer once per input; the return value is always 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A zero-length input has no selector byte, so nothing can be chosen.
    if (size < 1)
        return 0;
    // All three forms are filled before dispatch, so the decoding and the JSON step run on every
    // input whichever reader is picked.
    Input in;
    // The payload skips data[0], which only chooses the reader; a one-byte input gives an empty
    // payload.
    in.bytes = QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1));
    in.text = QString::fromUtf8(in.bytes);
    // Parsed once here, not by each object reader, so every reader that takes an object sees the
    // same result for the same bytes.
    in.object = jsonObjectFromBytes(in.bytes);
    // Example: a first byte of 70 gives 70 % 68 = 2, the third entry, which reads QAnswerData from
    // text.
    kReaders[data[0] % kReaderCount](in);
    return 0;
}
