// The class script: one JSON file (schoolserver/demo/class-script.json) that
// every demo live lesson plays on its room channel from the moment the pupil
// enters (the chat page opens the room's websocket). It is data, not code:
//
//   {
//     "classSize": 30,                      optional, 2..500: pupils in the class (ranking, votes)
//     "events": [                           at least one; "at" strictly increasing
//       {"at": 8, "kind": "sign", ...},
//       ...
//     ]
//   }
//
// Every event has "at" (seconds from the pupil's entry, a number >= 0, may be
// fractional), "kind" and, for any kind, "say": a line the teacher writes in
// the chat just before the event. Unknown keys are errors, so a typo does not
// pass silently. The kinds, their keys (required ones marked *) and what the
// room sends:
//
//   chat          text*                       public_chat: the teacher's chat line
//   sign          points (0..1000, 5)         sign: the roll call; the answer earns `points`
//   red_packet    coins* (1..1000)            red_packets: opening it wins `coins` Lirmo coins
//   answer_sheet  question*, options* (2..5 texts, lettered A..E), answer* (letters;
//                 exactly one for "single"), choice ("single" | "multiple", single),
//                 seconds (5..600, 30), points (0..1000, 10)
//                                             answer_sheet: the sheet; the question goes to the chat;
//                                             the answer is judged, scored and ranked
//   vote          title*, options* (2..5 texts), votes (one count >= 0 per option: the
//                 classmates' votes, none)    vote; the reply and the chat give the counts
//   contest       teams* (two {"name", "points"}; the client adds "队" to a name, so a name
//                 does not end with it), team* (0 | 1: the pupil's), gain* (two
//                 numbers: the points each team wins in the contest question),
//                 pupilPoints (0..1000, 5), reward (0..1000, 20),
//                 pointsAfter (1..600 s, 8), resultAfter (> pointsAfter, 16)
//                                             start_team_pk; after pointsAfter team_pk_integral and
//                                             team_pk_event_close (the points dialog); after
//                                             resultAfter close_team_pk (the result)
//   praise        effect ("praise" | "awesome" | "very_impressive" | "good_answer" |
//                 "send_flower", praise)      special_effect
//   courseware    title*, text*, closeAfter (0..3600 s, 20; 0 leaves it open)
//                                             publish_h5_courseware, then close_h5_courseware
//   class_test    name*, question*, options* (2..5 texts), answer* (one letter),
//                 seconds (5..3600, 60), endAfter (1..3600 s, 40), points (0..1000, 10)
//                                             question (the quiz window), then question_end
//   quality_tip   text*                       public_chat marked as a tip: how to change the quality
//   invite_speak  closeAfter (1..600 s, 15)   invite_speak (the speaking seat, which fails to
//                                             enter its room here), then invite_speak_close
//   hand_up       closeAfter (1..600 s, 20)   open_hand_up (the hand button), then close_hand_up;
//                                             a hand raised meanwhile gets the teacher's answer
//   live_end      (none)                      live_end by the tutor: review check, end dialog,
//                                             learning report; must be the last event
//
// Every live lesson plays the whole script over its clip, so no event comes
// after the end of a lesson's clip.
//
// Errors name the file, the field and what is wrong:
// "class-script.json: events[3].answer: "F" is not one of the options A..C".
#include "schoolserver/demolive.h"

#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

// Registers the "demolive" resource so resource() can read the ":/pages/" files; install calls it
// first. Q_INIT_RESOURCE cannot be used inside a namespace, which is why this wrapper sits at file
// scope.
static void initDemoLivePages()
{
    Q_INIT_RESOURCE(demolive);
}

namespace kavolo::test {

// One event of the class script as read from the file.
struct DemoLiveEvent
{
    QString kind;
    // The event's "at" in whole milliseconds, rounded by readEvent: 2.5 s becomes 2500.
    int atMs = 0;
    QJsonObject fields;   // the event's object in the file, checked
};

// One room message the script sends.
struct DemoLiveSend
{
    int atMs = 0;
    // The room message's "action"; roomData builds the message's "data" from this action and the
    // event's fields.
    QString action;
    int event = 0;      // index into the events
    QString chat;       // for public_chat: the text
    bool tip = false;   // for public_chat: shown as a tip
};

// The checked script. classSize keeps 30 when the file has none, events stay in file order with
// strictly rising atMs, and timeline is derived from events by buildTimeline. install uses an
// empty script when none was loaded, so no room message is sent then.
struct DemoLiveScript
{
    int classSize = 30;
    QVector<DemoLiveEvent> events;
    QVector<DemoLiveSend> timeline;
};

namespace {

// The only websocket path install's handler plays a script on; an opening on any other path is
// ignored, not closed.
const QString kRoomPath = QStringLiteral("/ws/room");
// The folder of this side's own routes (pages, pictures, effects, report data); baseUrl plus this
// prefix forms every URL put into a room message or a reply.
const QString kOwnPrefix = QStringLiteral("/demo-live");
// Option letters by position; its five letters are why options() allows at most five options.
const QString kLetters = QStringLiteral("ABCDE");

// Lenient reader for objects the ScriptReader has already checked: a missing or mistyped key gives
// the fallback rather than an error.
QString text(const QJsonObject &object, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Used with the script's documented defaults: number(o, "seconds", 30) gives 30 when the event has
// no seconds key.
int number(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toInt() : fallback;
}

// Non-string items become empty texts and a non-array gives an empty list; callers pass arrays the
// reader checked.
QStringList textList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

// Anything that is not an array is written as an object, and a value that is not an object then
// serialises as {}.
QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// ---------------------------------------------------------------- reading

// What each kind accepts besides "at", "kind" and "say"; required keys first.
struct KindKeys
{
    QString kind;
    QStringList required;
    QStringList optional;
};

// Function-local static, built on the first call. readEvent rejects any key not named in the
// kind's row (besides at, kind and say) and requires each required key; the value rules live in
// readKind, so a key added here also needs its check there.
const QVector<KindKeys> &kinds()
{
    static const QVector<KindKeys> table{
        {QStringLiteral("chat"), {QStringLiteral("text")}, {}},
        {QStringLiteral("sign"), {}, {QStringLiteral("points")}},
        {QStringLiteral("red_packet"), {QStringLiteral("coins")}, {}},
        {QStringLiteral("answer_sheet"),
         {QStringLiteral("question"), QStringLiteral("options"), QStringLiteral("answer")},
         {QStringLiteral("choice"), QStringLiteral("seconds"), QStringLiteral("points")}},
        {QStringLiteral("vote"), {QStringLiteral("title"), QStringLiteral("options")}, {QStringLiteral("votes")}},
        {QStringLiteral("contest"),
         {QStringLiteral("teams"), QStringLiteral("team"), QStringLiteral("gain")},
         {QStringLiteral("pupilPoints"), QStringLiteral("reward"), QStringLiteral("pointsAfter"),
          QStringLiteral("resultAfter")}},
        {QStringLiteral("praise"), {}, {QStringLiteral("effect")}},
        {QStringLiteral("courseware"), {QStringLiteral("title"), QStringLiteral("text")}, {QStringLiteral("closeAfter")}},
        {QStringLiteral("class_test"),
         {QStringLiteral("name"), QStringLiteral("question"), QStringLiteral("options"), QStringLiteral("answer")},
         {QStringLiteral("seconds"), QStringLiteral("endAfter"), QStringLiteral("points")}},
        {QStringLiteral("quality_tip"), {QStringLiteral("text")}, {}},
        {QStringLiteral("invite_speak"), {}, {QStringLiteral("closeAfter")}},
        {QStringLiteral("hand_up"), {}, {QStringLiteral("closeAfter")}},
        {QStringLiteral("live_end"), {}, {}},
    };
    return table;
}

// The effect uuids: readKind accepts only these for "effect", effectListReply adds any of them the
// school did not list, and effectReply serves one picture and one sound for all of them.
const QStringList &effectKinds()
{
    static const QStringList list{QStringLiteral("praise"), QStringLiteral("awesome"), QStringLiteral("very_impressive"),
                                  QStringLiteral("good_answer"), QStringLiteral("send_flower")};
    return list;
}

// Checks the class script and stops at the first problem: fail() writes "file: field: what" into
// the caller's error and returns false, so every check can end with return fail(...). read() fills
// only classSize and events; buildTimeline derives the message list afterwards.
class ScriptReader
{
public:
    ScriptReader(const QString &fileName, const QVector<DemoLiveClip> &clips, QString *error)
        : m_file(fileName)
        , m_clips(clips)
        , m_error(error)
    {
    }

    bool fail(const QString &field, const QString &what)
    {
        // A null error pointer is allowed; the reason is then dropped and only the false result
        // remains.
        if (m_error)
            *m_error = QStringLiteral("%1: %2: %3").arg(m_file, field, what);
        return false;
    }

    // Order of checks: JSON syntax, a root object holding only classSize and events, classSize
    // within 2..500, events a non-empty array, then each event through readEvent, followed by its
    // order against the event before and its time against every clip.
    bool read(const QByteArray &bytes, DemoLiveScript *script)
    {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return fail(QStringLiteral("(file)"), QStringLiteral("not JSON: %1 at offset %2")
                                                     .arg(parseError.errorString())
                                                     .arg(parseError.offset));
        if (!document.isObject())
            return fail(QStringLiteral("(file)"), QStringLiteral("not a JSON object"));
        const QJsonObject root = document.object();
        const QStringList keys = root.keys();
        for (const QString &key : keys) {
            if (key != QLatin1String("classSize") && key != QLatin1String("events"))
                return fail(key, QStringLiteral("unknown key"));
        }
        // classSize is written only once it passes; without the key the struct's 30 stays.
        if (root.contains(QStringLiteral("classSize"))
            && !integer(root, QStringLiteral("classSize"), QStringLiteral("classSize"), 2, 500, &script->classSize))
            return false;
        const QJsonValue events = root.value(QStringLiteral("events"));
        if (!events.isArray())
            return fail(QStringLiteral("events"), events.isUndefined() ? QStringLiteral("missing")
                                                                        : QStringLiteral("not an array"));
        if (events.toArray().isEmpty())
            return fail(QStringLiteral("events"), QStringLiteral("empty"));
        int index = 0;
        for (const QJsonValue &value : events.toArray()) {
            const QString field = QStringLiteral("events[%1]").arg(index);
            if (!value.isObject())
                return fail(field, QStringLiteral("not an object"));
            DemoLiveEvent event;
            if (!readEvent(value.toObject(), field, &event))
                return false;
            // The first event has nothing to compare with; from the second on, "at" must rise
            // strictly, so two events at 8 s fail with "8 is not later than the event before".
            if (!script->events.isEmpty()) {
                if (event.atMs <= script->events.constLast().atMs)
                    return fail(field + QStringLiteral(".at"),
                                QStringLiteral("%1 is not later than the event before").arg(event.atMs / 1000.0));
                // Looks at the event already stored, so any event that follows a live_end fails,
                // which keeps live_end last.
                if (script->events.constLast().kind == QLatin1String("live_end"))
                    return fail(field, QStringLiteral("an event after live_end"));
            }
            // Every lesson plays the whole script, so each clip bounds each event: with a 600 s
            // clip an event at 600 s passes (600000 is not above 600000) and one at 600.5 s fails.
            for (const DemoLiveClip &clip : m_clips) {
                if (event.atMs > clip.seconds * 1000)
                    return fail(field + QStringLiteral(".at"),
                                QStringLiteral("%1 s (%2) is after the end of lesson %3's clip (%4 s)")
                                    .arg(event.atMs / 1000.0)
                                    .arg(event.kind, clip.lessonId)
                                    .arg(clip.seconds));
            }
            script->events.append(event);
            ++index;
        }
        return true;
    }

private:
    // Accepts only a JSON number without a fraction, within low..high: 5 passes, 5.5 is "not a
    // whole number", and the text "5" or a missing key fails the same way. The range is tested in
    // double before the int cast.
    bool integer(const QJsonObject &object, const QString &key, const QString &field, int low, int high, int *out)
    {
        const QJsonValue value = object.value(key);
        if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())))
            return fail(field, QStringLiteral("not a whole number"));
        const double v = value.toDouble();
        if (v < low || v > high)
            return fail(field, QStringLiteral("%1 is not within %2..%3").arg(v).arg(low).arg(high));
        *out = int(v);
        return true;
    }

    // An absent key passes; a present one gets the full check under a field such as
    // "events[2].points". The value is not kept: the timeline and replies read it later with
    // number() and the default.
    bool optionalInteger(const QJsonObject &object, const QString &key, const QString &field, int low, int high)
    {
        int ignored = 0;
        return !object.contains(key) || integer(object, key, field + QLatin1Char('.') + key, low, high, &ignored);
    }

    // A text of spaces only counts as empty, so "say": "  " fails.
    bool nonEmptyText(const QJsonObject &object, const QString &key, const QString &field)
    {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return fail(field + QLatin1Char('.') + key, QStringLiteral("not a text"));
        if (value.toString().trimmed().isEmpty())
            return fail(field + QLatin1Char('.') + key, QStringLiteral("empty"));
        return true;
    }

    // Two to five non-blank texts; `count` receives their number so answer() and the vote counts
    // can be bounded by it.
    bool options(const QJsonObject &object, const QString &field, int *count)
    {
        const QString name = field + QStringLiteral(".options");
        const QJsonValue value = object.value(QStringLiteral("options"));
        if (!value.isArray())
            return fail(name, QStringLiteral("not an array"));
        const QJsonArray list = value.toArray();
        if (list.size() < 2 || list.size() > 5)
            return fail(name, QStringLiteral("%1 options; 2 to 5 are allowed").arg(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            if (!list.at(i).isString() || list.at(i).toString().trimmed().isEmpty())
                return fail(QStringLiteral("%1[%2]").arg(name).arg(i), QStringLiteral("not a text"));
        }
        *count = list.size();
        return true;
    }

    // The right answer as letters among the first `count`.
    bool answer(const QJsonObject &object, const QString &field, int count, bool single)
    {
        const QString name = field + QStringLiteral(".answer");
        const QJsonValue value = object.value(QStringLiteral("answer"));
        QStringList letters;
        // A single letter may come as "B" or as ["B"]; both become a one-letter list.
        if (value.isString()) {
            letters.append(value.toString());
        } else if (value.isArray()) {
            for (const QJsonValue &item : value.toArray()) {
                if (!item.isString())
                    return fail(name, QStringLiteral("not a letter or a list of letters"));
                letters.append(item.toString());
            }
        } else {
            return fail(name, QStringLiteral("not a letter or a list of letters"));
        }
        if (letters.isEmpty())
            return fail(name, QStringLiteral("empty"));
        // For a single choice ["A","C"] fails with "2 letters for a single choice".
        if (single && letters.size() != 1)
            return fail(name, QStringLiteral("%1 letters for a single choice").arg(letters.size()));
        QSet<QString> seen;
        for (const QString &letter : letters) {
            // Each entry must be exactly one letter among the first `count`: with three options
            // "D" fails as not one of A..C, and "AB" fails too, being two characters.
            if (letter.size() != 1 || kLetters.indexOf(letter) < 0 || kLetters.indexOf(letter) >= count)
                return fail(name, QStringLiteral("\"%1\" is not one of the options A..%2").arg(letter, kLetters.at(count - 1)));
            // A repeated letter such as ["A","A"] fails rather than counting once.
            if (seen.contains(letter))
                return fail(name, QStringLiteral("\"%1\" twice").arg(letter));
            seen.insert(letter);
        }
        return true;
    }

    // Checks "at" (a number in 0..86400 s) and "kind" first, since the allowed keys depend on the
    // kind; then unknown keys, missing required keys, "say", and last the kind's own values.
    // fields keeps the whole object, at, kind and say included.
    bool readEvent(const QJsonObject &object, const QString &field, DemoLiveEvent *event)
    {
        const QJsonValue at = object.value(QStringLiteral("at"));
        if (!at.isDouble())
            return fail(field + QStringLiteral(".at"), at.isUndefined() ? QStringLiteral("missing")
                                                                         : QStringLiteral("not a number"));
        if (at.toDouble() < 0 || at.toDouble() > 24 * 3600)
            return fail(field + QStringLiteral(".at"), QStringLiteral("%1 is not within 0..86400 s").arg(at.toDouble()));
        // Rounds to whole ms: 8.0004 s and 8 s both give 8000, so the later one then fails the
        // strictly-later check in read().
        event->atMs = qRound(at.toDouble() * 1000);
        const QJsonValue kind = object.value(QStringLiteral("kind"));
        if (!kind.isString())
            return fail(field + QStringLiteral(".kind"), kind.isUndefined() ? QStringLiteral("missing")
                                                                             : QStringLiteral("not a text"));
        // kinds() returns the same static table on each call, so begin() and end() from separate
        // calls belong to one vector.
        const auto found = std::find_if(kinds().begin(), kinds().end(),
                                        [&](const KindKeys &k) { return k.kind == kind.toString(); });
        if (found == kinds().end()) {
            QStringList names;
            for (const KindKeys &k : kinds())
                names.append(k.kind);
            return fail(field + QStringLiteral(".kind"), QStringLiteral("\"%1\" is none of %2")
                                                              .arg(kind.toString(), names.join(QStringLiteral(", "))));
        }
        event->kind = found->kind;
        event->fields = object;
        // Any key outside at, kind, say and the kind's row fails, so a misspelt "secnds" is caught
        // rather than ignored.
        const QStringList keys = object.keys();
        for (const QString &key : keys) {
            if (key != QLatin1String("at") && key != QLatin1String("kind") && key != QLatin1String("say")
                && !found->required.contains(key) && !found->optional.contains(key))
                return fail(field + QLatin1Char('.') + key, QStringLiteral("unknown key for a %1 event").arg(found->kind));
        }
        for (const QString &key : found->required) {
            if (!object.contains(key))
                return fail(field + QLatin1Char('.') + key, QStringLiteral("missing"));
        }
        if (object.contains(QStringLiteral("say")) && !nonEmptyText(object, QStringLiteral("say"), field))
            return false;
        return readKind(object, field, event->kind);
    }

    // The value rules of each kind. live_end has no keys of its own and falls through to true. The
    // defaults that buildTimeline and the replies use are only sound because these ranges were
    // enforced here.
    bool readKind(const QJsonObject &o, const QString &field, const QString &kind)
    {
        // Written by options() and read right after by answer() or the vote-count check.
        int count = 0;
        if (kind == QLatin1String("chat") || kind == QLatin1String("quality_tip"))
            return nonEmptyText(o, QStringLiteral("text"), field);
        if (kind == QLatin1String("sign"))
            return optionalInteger(o, QStringLiteral("points"), field, 0, 1000);
        if (kind == QLatin1String("red_packet")) {
            int coins = 0;
            return integer(o, QStringLiteral("coins"), field + QStringLiteral(".coins"), 1, 1000, &coins);
        }
        if (kind == QLatin1String("answer_sheet")) {
            const QJsonValue choice = o.value(QStringLiteral("choice"));
            // A present choice must equal one of the two texts; a non-string choice equals neither
            // and fails too. Absent means single.
            if (!choice.isUndefined() && choice != QJsonValue(QStringLiteral("single"))
                && choice != QJsonValue(QStringLiteral("multiple")))
                return fail(field + QStringLiteral(".choice"), QStringLiteral("neither \"single\" nor \"multiple\""));
            const bool single = choice.isUndefined() || choice.toString() == QLatin1String("single");
            // The && chain stops at the first failing check, so exactly one error is reported.
            return nonEmptyText(o, QStringLiteral("question"), field) && options(o, field, &count)
                   && answer(o, field, count, single) && optionalInteger(o, QStringLiteral("seconds"), field, 5, 600)
                   && optionalInteger(o, QStringLiteral("points"), field, 0, 1000);
        }
        if (kind == QLatin1String("vote")) {
            if (!nonEmptyText(o, QStringLiteral("title"), field) || !options(o, field, &count))
                return false;
            // votes needs one whole count 0..100000 per option; each is wrapped in a one-key
            // object so integer() can check it under a field such as "events[4].votes[1]".
            if (o.contains(QStringLiteral("votes"))) {
                const QJsonArray votes = o.value(QStringLiteral("votes")).toArray();
                if (!o.value(QStringLiteral("votes")).isArray() || votes.size() != count)
                    return fail(field + QStringLiteral(".votes"), QStringLiteral("not one count per option"));
                for (int i = 0; i < votes.size(); ++i) {
                    int ignored = 0;
                    if (!integer(QJsonObject{{QStringLiteral("v"), votes.at(i)}}, QStringLiteral("v"),
                                 QStringLiteral("%1.votes[%2]").arg(field).arg(i), 0, 100000, &ignored))
                        return false;
                }
            }
            return true;
        }
        if (kind == QLatin1String("contest")) {
            const QJsonValue teams = o.value(QStringLiteral("teams"));
            // Exactly two teams, each an object of name and points only.
            if (!teams.isArray() || teams.toArray().size() != 2)
                return fail(field + QStringLiteral(".teams"), QStringLiteral("not a list of two teams"));
            for (int i = 0; i < 2; ++i) {
                const QString name = QStringLiteral("%1.teams[%2]").arg(field).arg(i);
                const QJsonValue team = teams.toArray().at(i);
                if (!team.isObject())
                    return fail(name, QStringLiteral("not an object"));
                const QStringList teamKeys = team.toObject().keys();
                for (const QString &key : teamKeys) {
                    if (key != QLatin1String("name") && key != QLatin1String("points"))
                        return fail(name + QLatin1Char('.') + key, QStringLiteral("unknown key for a team"));
                }
                int points = 0;
                // A team needs both keys: a missing points fails integer() as "not a whole
                // number".
                if (!nonEmptyText(team.toObject(), QStringLiteral("name"), name)
                    || !integer(team.toObject(), QStringLiteral("points"), name + QStringLiteral(".points"), 0, 100000,
                                &points))
                    return false;
                // The result reads "<name>队获得胜利！".
                if (text(team.toObject(), QStringLiteral("name")).trimmed().endsWith(QChar(0x961F)))
                    return fail(name + QStringLiteral(".name"), QStringLiteral("ends with \"队\", which the client adds"));
            }
            // The pupil's team is an index, 0 or 1, into teams.
            int team = 0;
            if (!integer(o, QStringLiteral("team"), field + QStringLiteral(".team"), 0, 1, &team))
                return false;
            // One non-negative whole gain per team, in team order.
            const QJsonValue gain = o.value(QStringLiteral("gain"));
            if (!gain.isArray() || gain.toArray().size() != 2)
                return fail(field + QStringLiteral(".gain"), QStringLiteral("not a list of two numbers"));
            for (int i = 0; i < 2; ++i) {
                int ignored = 0;
                if (!integer(QJsonObject{{QStringLiteral("v"), gain.toArray().at(i)}}, QStringLiteral("v"),
                             QStringLiteral("%1.gain[%2]").arg(field).arg(i), 0, 100000, &ignored))
                    return false;
            }
            // resultAfter's own range is 2..1200 here, and it must then exceed pointsAfter with
            // the defaults 8 and 16 applied: pointsAfter 20 with no resultAfter fails, since 16 is
            // not later than 20.
            if (!optionalInteger(o, QStringLiteral("pupilPoints"), field, 0, 1000)
                || !optionalInteger(o, QStringLiteral("reward"), field, 0, 1000)
                || !optionalInteger(o, QStringLiteral("pointsAfter"), field, 1, 600)
                || !optionalInteger(o, QStringLiteral("resultAfter"), field, 2, 1200))
                return false;
            if (number(o, QStringLiteral("resultAfter"), 16) <= number(o, QStringLiteral("pointsAfter"), 8))
                return fail(field + QStringLiteral(".resultAfter"), QStringLiteral("not later than pointsAfter"));
            return true;
        }
        if (kind == QLatin1String("praise")) {
            const QJsonValue effect = o.value(QStringLiteral("effect"));
            // A present effect must be one of effectKinds(); a non-text value reads as the empty
            // text and fails.
            if (!effect.isUndefined() && !effectKinds().contains(effect.toString()))
                return fail(field + QStringLiteral(".effect"),
                            QStringLiteral("none of %1").arg(effectKinds().join(QStringLiteral(", "))));
            return true;
        }
        // closeAfter may be 0 here, which buildTimeline takes as leaving the courseware open.
        if (kind == QLatin1String("courseware"))
            return nonEmptyText(o, QStringLiteral("title"), field) && nonEmptyText(o, QStringLiteral("text"), field)
                   && optionalInteger(o, QStringLiteral("closeAfter"), field, 0, 3600);
        // A class test is always single-answer: answer() gets single set, so exactly one letter is
        // allowed.
        if (kind == QLatin1String("class_test"))
            return nonEmptyText(o, QStringLiteral("name"), field) && nonEmptyText(o, QStringLiteral("question"), field)
                   && options(o, field, &count) && answer(o, field, count, true)
                   && optionalInteger(o, QStringLiteral("seconds"), field, 5, 3600)
                   && optionalInteger(o, QStringLiteral("endAfter"), field, 1, 3600)
                   && optionalInteger(o, QStringLiteral("points"), field, 0, 1000);
        // Unlike courseware, these closeAfter values start at 1, so both always send a closing
        // message.
        if (kind == QLatin1String("invite_speak") || kind == QLatin1String("hand_up"))
            return optionalInteger(o, QStringLiteral("closeAfter"), field, 1, 600);
        return true;
    }

    QString m_file;
    // The reader keeps its own copy of the clip list to check every event against.
    QVector<DemoLiveClip> m_clips;
    QString *m_error;
};

// The room messages of the events in the order they are sent (a stable sort
// keeps an event's own messages in their order when times are equal).
QVector<DemoLiveSend> buildTimeline(const QVector<DemoLiveEvent> &events)
{
    // Each event yields one or more sends stamped with its index; roomData later rebuilds each
    // message's data from that index and the action.
    QVector<DemoLiveSend> sends;
    for (int i = 0; i < events.size(); ++i) {
        const DemoLiveEvent &event = events.at(i);
        const QJsonObject &o = event.fields;
        const int at = event.atMs;
        // Appends a send and returns a pointer to it; the pointer is used at once, before the next
        // append can move the vector's storage.
        auto add = [&](int ms, const QString &action) {
            DemoLiveSend send;
            send.atMs = ms;
            send.action = action;
            send.event = i;
            sends.append(send);
            return &sends.last();
        };
        // A teacher line at the event's own time; tip marks a quality tip.
        auto chat = [&](const QString &line, bool tip = false) {
            DemoLiveSend *send = add(at, QStringLiteral("public_chat"));
            send->chat = line;
            send->tip = tip;
        };
        // say goes in first, so at equal times the stable sort keeps the teacher's line ahead of
        // the event's own messages.
        if (o.contains(QStringLiteral("say")))
            chat(text(o, QStringLiteral("say")));
        const QString &kind = event.kind;
        if (kind == QLatin1String("chat")) {
            chat(text(o, QStringLiteral("text")));
        } else if (kind == QLatin1String("quality_tip")) {
            chat(text(o, QStringLiteral("text")), true);
        } else if (kind == QLatin1String("sign")) {
            add(at, QStringLiteral("sign"));
        } else if (kind == QLatin1String("red_packet")) {
            add(at, QStringLiteral("red_packets"));
        } else if (kind == QLatin1String("answer_sheet")) {
            QString line = QStringLiteral("答题卡（%1）：%2")
                               .arg(text(o, QStringLiteral("choice")) == QLatin1String("multiple") ? QStringLiteral("多选")
                                                                                                    : QStringLiteral("单选"),
                                    text(o, QStringLiteral("question")));
            const QStringList options = textList(o.value(QStringLiteral("options")));
            for (int k = 0; k < options.size(); ++k)
                line += QStringLiteral("　%1. %2").arg(kLetters.at(k)).arg(options.at(k));
            chat(line);
            add(at, QStringLiteral("answer_sheet"));
        } else if (kind == QLatin1String("vote")) {
            add(at, QStringLiteral("vote"));
        } else if (kind == QLatin1String("contest")) {
            // Four messages: start at at, the points and the points-dialog close together at at +
            // pointsAfter s, the result at at + resultAfter s; a contest at 60 s with the defaults
            // gives 60000, 68000, 68000 and 76000 ms.
            add(at, QStringLiteral("start_team_pk"));
            const int pointsAt = at + 1000 * number(o, QStringLiteral("pointsAfter"), 8);
            add(pointsAt, QStringLiteral("team_pk_integral"));
            add(pointsAt, QStringLiteral("team_pk_event_close"));
            add(at + 1000 * number(o, QStringLiteral("resultAfter"), 16), QStringLiteral("close_team_pk"));
        } else if (kind == QLatin1String("praise")) {
            add(at, QStringLiteral("special_effect"));
        } else if (kind == QLatin1String("courseware")) {
            add(at, QStringLiteral("publish_h5_courseware"));
            // Default 20 s; 0 sends no close, so the courseware stays open.
            const int closeAfter = number(o, QStringLiteral("closeAfter"), 20);
            if (closeAfter > 0)
                add(at + 1000 * closeAfter, QStringLiteral("close_h5_courseware"));
        } else if (kind == QLatin1String("class_test")) {
            // The quiz closes at at + endAfter s (default 40); seconds is only the countdown
            // roomData puts in the question.
            add(at, QStringLiteral("question"));
            add(at + 1000 * number(o, QStringLiteral("endAfter"), 40), QStringLiteral("question_end"));
        } else if (kind == QLatin1String("invite_speak")) {
            add(at, QStringLiteral("invite_speak"));
            add(at + 1000 * number(o, QStringLiteral("closeAfter"), 15), QStringLiteral("invite_speak_close"));
        } else if (kind == QLatin1String("hand_up")) {
            add(at, QStringLiteral("open_hand_up"));
            add(at + 1000 * number(o, QStringLiteral("closeAfter"), 20), QStringLiteral("close_hand_up"));
        } else if (kind == QLatin1String("live_end")) {
            add(at, QStringLiteral("live_end"));
        }
    }
    // Follow-up messages can land after later events' messages: the contest above sends
    // close_team_pk at 76 s, after a chat at 70 s. The stable sort keeps equal times in insertion
    // order, which is event order.
    std::stable_sort(sends.begin(), sends.end(),
                     [](const DemoLiveSend &a, const DemoLiveSend &b) { return a.atMs < b.atMs; });
    return sends;
}

// ---------------------------------------------------------------- pictures

QByteArray png(const QImage &image)
{
    // Writes the image as PNG into an in-memory byte array through a QBuffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A round picture: a person's head and shoulders for the teacher, a star or
// a flag for a team. Drawn without text, so no font is needed.
QByteArray badge(const QColor &colour, int shape)
{
    // 96x96 with transparent corners: a coloured disc inset by 2 px, then a white shape on it.
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 92, 92);
    painter.setBrush(Qt::white);
    // Shape 0: a head (circle of radius 16 at 48,38) over the upper half of an ellipse as
    // shoulders; the ellipse reaches below the image and is cut off.
    if (shape == 0) {
        painter.drawEllipse(QPointF(48, 38), 16, 16);
        painter.drawChord(QRectF(20, 58, 56, 48), 0, 180 * 16);
    } else if (shape == 1) {
        QPainterPath star;
        for (int k = 0; k < 10; ++k) {
            const double radius = k % 2 ? 13 : 32;
            const double angle = -M_PI / 2 + k * M_PI / 5;
            const QPointF point(48 + radius * std::cos(angle), 50 + radius * std::sin(angle));
            if (k == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        painter.drawPath(star);
    } else {
        painter.drawRect(QRectF(30, 22, 5, 54));
        const QPointF flag[3] = {QPointF(35, 22), QPointF(70, 34), QPointF(35, 46)};
        painter.drawPolygon(flag, 3);
    }
    painter.end();
    return png(image);
}

// Appends LZW codes of `bits` bits, least significant bit first, as GIF wants.
class BitWriter
{
public:
    // New bits are stacked above the pending ones and whole bytes leave from the bottom. Fewer
    // than 8 bits are pending between calls, so with 3-bit codes at most 10 bits sit in the 32-bit
    // buffer.
    void put(int code, int bits)
    {
        m_value |= quint32(code) << m_bits;
        m_bits += bits;
        while (m_bits >= 8) {
            m_bytes.append(char(m_value & 0xff));
            m_value >>= 8;
            m_bits -= 8;
        }
    }
    // The last partial byte leaves with zero high bits; the GIF decoder stops at the end code
    // before reaching them.
    QByteArray finish()
    {
        if (m_bits > 0)
            m_bytes.append(char(m_value & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_value = 0;
    int m_bits = 0;
};

// An animated GIF of a growing star with sparkles, four colours, index 0
// transparent. The LZW data sends a clear code before every two pixels, so
// the code width stays at three bits and no table is needed.
QByteArray praiseGif()
{
    // 120x120 pixels, 12 frames.
    constexpr int kSide = 120;
    constexpr int kFrames = 12;
    // Index 0 is made transparent by the graphic control block; index 1 draws the outline, 2 the
    // fill and 3 the sparkles.
    const QRgb palette[4] = {qRgb(0, 0, 0), qRgb(255, 149, 0), qRgb(255, 220, 60), qRgb(255, 255, 255)};
    // Header, then the logical screen width and height as little-endian 16-bit words.
    QByteArray gif("GIF89a");
    auto word = [&gif](int value) {
        gif.append(char(value & 0xff));
        gif.append(char((value >> 8) & 0xff));
    };
    word(kSide);
    word(kSide);
    // 0x81 sets the global-table flag with size field 1, i.e. 2^(1+1) = 4 entries; then background
    // index 0 and aspect 0.
    gif.append(char(0x81)); // global colour table of 4 entries
    gif.append(char(0));
    gif.append(char(0));
    for (QRgb colour : palette) {
        gif.append(char(qRed(colour)));
        gif.append(char(qGreen(colour)));
        gif.append(char(qBlue(colour)));
    }
    // Plays once: no looping extension.
    for (int frame = 0; frame < kFrames; ++frame) {
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Without antialiasing the drawn pixels keep the palette colours, so the nearest-colour
        // match below maps them exactly.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Grows from 0.45 at frame 0 to 1.0 at frame 6 and then holds: frame 3 gives 0.45 + 0.55 *
        // 0.5 = 0.725.
        const double scale = 0.45 + 0.55 * qMin(1.0, frame / 6.0);
        QPainterPath star;
        for (int k = 0; k < 10; ++k) {
            // At full size the outer corners lie 0.46 * 120 = 55.2 px from the centre and the
            // inner ones 24 px.
            const double radius = (k % 2 ? 0.2 : 0.46) * kSide * scale;
            const double angle = -M_PI / 2 + k * M_PI / 5;
            const QPointF point(kSide / 2 + radius * std::cos(angle), kSide / 2 + radius * std::sin(angle));
            if (k == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        painter.setPen(QPen(QColor(palette[1]), 4));
        painter.setBrush(QColor(palette[2]));
        painter.drawPath(star);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(palette[3]));
        for (int k = 0; k < 4; ++k) {
            // Four dots 50 px from the centre, a quarter turn apart, the ring turning 0.5 rad each
            // frame.
            const double angle = frame * 0.5 + k * M_PI / 2;
            painter.drawEllipse(QPointF(kSide / 2 + 50 * std::cos(angle), kSide / 2 + 50 * std::sin(angle)), 4, 4);
        }
        painter.end();

        // Graphic control extension: 0x21 0xF9 and block size 4; flags 0x09 mean disposal 2
        // (restore to background before the next frame) with a transparent index.
        gif.append("\x21\xf9\x04", 3); // graphic control: delay, transparent index 0, restore background
        gif.append(char(0x09));
        // Delay in hundredths of a second: 0.2 s per frame and 0.6 s on the last; then transparent
        // index 0 and the block terminator.
        word(frame == kFrames - 1 ? 60 : 20);
        gif.append(char(0));
        gif.append(char(0));
        // Image descriptor: left and top 0, full size, and flags 0, so no local table and no
        // interlace.
        gif.append(char(0x2c)); // image descriptor
        word(0);
        word(0);
        word(kSide);
        word(kSide);
        gif.append(char(0));
        // Minimum code size 2: the clear code is 4, the end code 5, and codes start at 3 bits.
        gif.append(char(2)); // minimum code size
        BitWriter bits;
        int pixel = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x, ++pixel) {
                // A clear before every second pixel: after a clear the decoder adds one table
                // entry per following code, so after two pixel codes only entry 6 exists, the next
                // free code stays below 8 and the width never grows past 3 bits.
                if (pixel % 2 == 0)
                    bits.put(4, 3);
                const QRgb rgb = image.pixel(x, y);
                int index = 0;
                // A pixel at least half opaque takes the nearest of entries 1..3 by the sum of
                // channel differences; a more transparent one stays index 0.
                if (qAlpha(rgb) >= 128) {
                    int best = 1;
                    int bestDistance = INT_MAX;
                    for (int c = 1; c < 4; ++c) {
                        const int d = std::abs(qRed(rgb) - qRed(palette[c])) + std::abs(qGreen(rgb) - qGreen(palette[c]))
                                      + std::abs(qBlue(rgb) - qBlue(palette[c]));
                        if (d < bestDistance) {
                            bestDistance = d;
                            best = c;
                        }
                    }
                    index = best;
                }
                bits.put(index, 3);
            }
        }
        // End-of-information code, written at the same 3-bit width.
        bits.put(5, 3); // end of information
        const QByteArray data = bits.finish();
        // The data goes out in sub-blocks of at most 255 bytes, each led by its length; the zero
        // byte after them ends the frame's data.
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append(char(0));
    }
    // GIF trailer after the last frame.
    gif.append(char(0x3b));
    return gif;
}

// ---------------------------------------------------------------- the school's state

// What the pupil did in the lesson's current run, for the answers and the report.
struct LessonRun
{
    // Set when the room connection starts the run; report data shows it, and it is invalid for a
    // lesson never entered.
    QDateTime entered;
    bool ended = false;
    bool contestStarted = false;
    bool questionFetched = false;   // the "?" button got the class test
    // Summed from sign-ins, right answer sheets, the contest result and the class test.
    int points = 0;
    // Summed from opened red packets only.
    int coins = 0;
    // Counted once per sheet id, through answerOnce.
    int sheets = 0;
    int rightSheets = 0;
    QJsonArray lines;   // {"item", "result"} in the order they happened
    // Keys of what was answered once: the sign and packet ids themselves ("sign-3", "rp-2"), and
    // "sheet-", "test-" and "hand-" followed by the event number.
    QSet<QString> answered;
    QString handUp;     // the id of the hand-up the teacher has open, empty when none
};

// Shared by every route handler and every script run through one shared_ptr captured in their
// lambdas, so it lives as long as the routes do.
struct DemoLiveState
{
    // Const and never replaced after install, so handlers read it without the mutex.
    std::shared_ptr<const DemoLiveScript> script;
    SchoolServer *server = nullptr;
    QString baseUrl;
    QVector<DemoLiveLesson> lessons;
    // Where the notes button's snapshots go: the storage the credential reply names.
    std::shared_ptr<OssStandIn> notes;

    // Touched from the server's thread (routes, websocket events, timers) only,
    // but guarded all the same.
    QMutex mutex;
    // QPointer, so a run already deleted reads back as null.
    QHash<int, QPointer<QObject>> runs;      // room connection -> its script player
    QHash<int, QString> runLesson;           // room connection -> lesson id
    // A fresh run replaces the entry each time the room opens; handlers that use operator[] create
    // an empty run for a lesson never entered.
    QHash<QString, LessonRun> results;       // lesson id -> the current run
    QSet<QString> streamGone;                // lessons ended since they were last entered
    // The effect list the school served before the live side was installed.
    std::optional<SchoolRoute> earlierEffects;

    // A pointer into `lessons`, which install fills once, so it stays valid; null for an unknown
    // id.
    const DemoLiveLesson *lesson(const QString &id) const
    {
        for (const DemoLiveLesson &lesson : lessons) {
            if (lesson.lessonId == id)
                return &lesson;
        }
        return nullptr;
    }
    // Resolves an index taken from a room id: null when out of range or when that event has
    // another kind, so an id naming a red_packet event is no sign-in.
    const DemoLiveEvent *event(int index, const QString &kind) const
    {
        if (index < 0 || index >= script->events.size() || script->events.at(index).kind != kind)
            return nullptr;
        return &script->events.at(index);
    }
    // The first event of that kind in file order, or -1 when the script has none.
    int firstEvent(const QString &kind) const
    {
        for (int i = 0; i < script->events.size(); ++i) {
            if (script->events.at(i).kind == kind)
                return i;
        }
        return -1;
    }
    // The pupil's answer to `key` in the lesson's run: true, and `award` applied to
    // the run under the lock, the first time only; a school counts an answer once.
    bool answerOnce(const QString &lessonId, const QString &key, const std::function<void(LessonRun &)> &award = {})
    {
        QMutexLocker lock(&mutex);
        LessonRun &run = results[lessonId];
        // A repeated key returns false without running `award`: a second sign-in with the same
        // sign_id earns nothing.
        if (run.answered.contains(key))
            return false;
        run.answered.insert(key);
        if (award)
            award(run);
        return true;
    }
    void record(const QString &lessonId, const QString &item, const QString &result)
    {
        QMutexLocker lock(&mutex);
        results[lessonId].lines.append(QJsonObject{{QStringLiteral("item"), item}, {QStringLiteral("result"), result}});
    }
    // Sends a room message to every pupil in the lesson's room.
    void toRoom(const QString &lessonId, const QString &action, const QJsonObject &data)
    {
        // The lock covers only the walk over runLesson; the texts are sent after it is released.
        QList<int> clients;
        {
            QMutexLocker lock(&mutex);
            for (auto it = runLesson.begin(); it != runLesson.end(); ++it) {
                if (it.value() == lessonId)
                    clients.append(it.key());
            }
        }
        const QString message = compact(QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}});
        for (int client : clients)
            server->sendWebSocketText(client, message);
    }
    void teacherSays(const QString &lessonId, const QString &line)
    {
        // An unknown lesson still gets the message, with an empty teacher name.
        const DemoLiveLesson *l = lesson(lessonId);
        toRoom(lessonId, QStringLiteral("public_chat"),
               QJsonObject{{QStringLiteral("message_type"), 1},
                           {QStringLiteral("message"), line},
                           {QStringLiteral("user_name"), l ? l->teacher : QString()},
                           {QStringLiteral("user_role"), QStringLiteral("teacher")}});
    }
};

QString studentCourseId(const DemoLiveLesson &lesson)
{
    // Derived ids: lesson "12" gives student course "512", course "712" and lesson token
    // "demo-slt-12".
    return QStringLiteral("5") + lesson.lessonId;
}

QString courseId(const DemoLiveLesson &lesson)
{
    return QStringLiteral("7") + lesson.lessonId;
}

QString lessonToken(const DemoLiveLesson &lesson)
{
    return QStringLiteral("demo-slt-") + lesson.lessonId;
}

// The school's reply envelope with status_code 200 around the given data.
QJsonObject ok(const QJsonValue &data, const QString &message = QStringLiteral("ok"))
{
    return QJsonObject{{QStringLiteral("status_code"), 200}, {QStringLiteral("message"), message}, {QStringLiteral("data"), data}};
}

SchoolReply failure(int status, const QString &message)
{
    // The error status goes into the body's status_code, with an empty data object.
    return SchoolReply::json(QJsonObject{{QStringLiteral("status_code"), status},
                                         {QStringLiteral("message"), message},
                                         {QStringLiteral("data"), QJsonObject()}});
}

QString letterText(int index)
{
    // Index 0 gives "A"; an index past 4 gives the empty text.
    return kLetters.mid(index, 1);
}

QJsonObject stream(const QString &url, const QString &definition, const QString &format)
{
    return QJsonObject{{QStringLiteral("play_url"), url},
                       {QStringLiteral("definition"), definition},
                       {QStringLiteral("format"), format}};
}

QJsonObject lessonRecord(const DemoLiveState &state, const DemoLiveLesson &lesson)
{
    // One URL for every quality: the clip served from this server's base URL.
    const QString url = state.baseUrl + QLatin1Char('/') + lesson.clipPath;
    // Lower-cased, so a clip named "a.MP4" is filed under "mp4".
    const QString suffix = QFileInfo(lesson.clipPath).suffix().toLower();
    // The pull addresses under the key of the clip's format (an FLV clip
    // under "flv"; the demo's own clips are MP4, which both player engines
    // play).
    QJsonObject playInfo;
    // An m3u8 clip gets one HD stream; an mp4 clip goes under "mp4" and any other suffix under
    // "flv", each with an HD and an SD entry on the same URL.
    if (suffix == QLatin1String("m3u8"))
        playInfo.insert(QStringLiteral("m3u8"), QJsonArray{stream(url, QStringLiteral("HD"), suffix)});
    else
        playInfo.insert(suffix == QLatin1String("mp4") ? QStringLiteral("mp4") : QStringLiteral("flv"),
                        QJsonArray{stream(url, QStringLiteral("HD"), suffix), stream(url, QStringLiteral("SD"), suffix)});
    // Fixed live state: no hand raised, no speaking seat, no removal from class.
    const QJsonObject live{{QStringLiteral("teacher_type"), 1},
                           {QStringLiteral("flower_num"), QStringLiteral("0")},
                           {QStringLiteral("hand_up_id"), QString()},
                           {QStringLiteral("is_hand_up"), QStringLiteral("0")},
                           {QStringLiteral("has_speak"), QStringLiteral("0")},
                           {QStringLiteral("out_side"), QString()},
                           {QStringLiteral("out_side_reason"), QString()},
                           {QStringLiteral("play_info"), playInfo}};
    // The same picture serves as both the main and the assistant teacher's avatar.
    const QString avatar = state.baseUrl + kOwnPrefix + QStringLiteral("/teacher.png");
    return QJsonObject{
        {QStringLiteral("lesson_id"), lesson.lessonId},
        {QStringLiteral("course_id"), courseId(lesson)},
        {QStringLiteral("course_name"), lesson.title},
        {QStringLiteral("course_type"), 2},
        {QStringLiteral("course_mode"), 1},
        {QStringLiteral("teach_mode"), 2},
        {QStringLiteral("teach_type"), lesson.primaryClass ? QStringLiteral("2") : QStringLiteral("1")},
        {QStringLiteral("lesson_name"), lesson.title},
        {QStringLiteral("lesson_name_custom_show"), lesson.title},
        {QStringLiteral("lesson_num"), QStringLiteral("1")},
        {QStringLiteral("grade_names"), QStringLiteral("四年级")},
        {QStringLiteral("subject_name"), QStringLiteral("数学")},
        {QStringLiteral("course_form"), QStringLiteral("直播")},
        {QStringLiteral("has_assistant_teacher"), QStringLiteral("1")},
        {QStringLiteral("student_lesson_token"), lessonToken(lesson)},
        {QStringLiteral("lesson_video_status"), QStringLiteral("6")},
        {QStringLiteral("lesson_major_teacher_info"),
         QJsonObject{{QStringLiteral("teacher_id"), QStringLiteral("t-") + lesson.lessonId},
                     {QStringLiteral("teacher_name"), lesson.teacher},
                     {QStringLiteral("teacher_avatar"), avatar}}},
        {QStringLiteral("lesson_assistant_teacher_info"),
         QJsonObject{{QStringLiteral("teacher_id"), QStringLiteral("a-") + lesson.lessonId},
                     {QStringLiteral("teacher_name"), QStringLiteral("李助教")},
                     {QStringLiteral("teacher_avatar"), avatar}}},
        {QStringLiteral("live_data"), live}};
}

// The room message of one timeline entry for a lesson.
QJsonObject roomData(const DemoLiveState &state, const DemoLiveLesson &lesson, const DemoLiveSend &send)
{
    // send.event is the index into the events; the ids below are that index plus 1, which the
    // answer handlers subtract again.
    const DemoLiveEvent &event = state.script->events.at(send.event);
    const QJsonObject &o = event.fields;
    const QString id = QString::number(send.event + 1);
    const QString avatar = state.baseUrl + kOwnPrefix + QStringLiteral("/teacher.png");
    const QString &a = send.action;
    // Teacher chat lines, either the event's say or a chat or tip event; a tip also carries notice
    // "tip".
    if (a == QLatin1String("public_chat")) {
        QJsonObject data{{QStringLiteral("message_type"), 1},
                         {QStringLiteral("message"), send.chat},
                         {QStringLiteral("user_name"), lesson.teacher},
                         {QStringLiteral("user_role"), QStringLiteral("teacher")}};
        if (send.tip)
            data.insert(QStringLiteral("notice"), QStringLiteral("tip"));
        return data;
    }
    // "sign-3" for events[2]; signReply resolves it through eventOfId.
    if (a == QLatin1String("sign"))
        return {{QStringLiteral("sign_id"), QStringLiteral("sign-") + id}, {QStringLiteral("teacher_name"), lesson.teacher}};
    if (a == QLatin1String("red_packets"))
        return {{QStringLiteral("red_packet_id"), QStringLiteral("rp-") + id},
                {QStringLiteral("teacher_name"), lesson.teacher},
                {QStringLiteral("teacher_avatar"), avatar}};
    // The sheet carries letters only, each with is_answer "1" when it is in the answer; the option
    // texts went to the chat. question_type is "2" for multiple and "1" otherwise, answer_time
    // defaults to 30.
    if (a == QLatin1String("answer_sheet")) {
        const QStringList options = textList(o.value(QStringLiteral("options")));
        const QStringList answer = o.value(QStringLiteral("answer")).isString()
                                       ? QStringList{o.value(QStringLiteral("answer")).toString()}
                                       : textList(o.value(QStringLiteral("answer")));
        QJsonArray list;
        for (int k = 0; k < options.size(); ++k)
            list.append(QJsonObject{{QStringLiteral("name"), letterText(k)},
                                    {QStringLiteral("value"), letterText(k)},
                                    {QStringLiteral("is_answer"), answer.contains(letterText(k)) ? QStringLiteral("1")
                                                                                                  : QStringLiteral("0")}});
        return {{QStringLiteral("question_type"),
                 text(o, QStringLiteral("choice")) == QLatin1String("multiple") ? QStringLiteral("2") : QStringLiteral("1")},
                {QStringLiteral("answer_sheet_id"), id},
                {QStringLiteral("answer_time"), QString::number(number(o, QStringLiteral("seconds"), 30))},
                {QStringLiteral("options"), list}};
    }
    // vote_id goes out as a number, and voteReply reads teacher_vote_id as a number.
    if (a == QLatin1String("vote")) {
        const QStringList options = textList(o.value(QStringLiteral("options")));
        QJsonArray content;
        for (int k = 0; k < options.size(); ++k)
            content.append(QJsonObject{{QStringLiteral("option_id"), k + 1}, {QStringLiteral("option_name"), options.at(k)}});
        return {{QStringLiteral("vote_id"), send.event + 1},
                {QStringLiteral("title"), text(o, QStringLiteral("title"))},
                {QStringLiteral("content"), content}};
    }
    if (a == QLatin1String("start_team_pk") || a == QLatin1String("close_team_pk"))
        return {{QStringLiteral("pk_id"), send.event + 1}};
    // Each team's points after the contest question: start points plus gain, so teams at 100 and
    // 90 with gain [20, 30] show 120 and 120.
    if (a == QLatin1String("team_pk_integral")) {
        const QJsonArray teams = o.value(QStringLiteral("teams")).toArray();
        const QJsonArray gain = o.value(QStringLiteral("gain")).toArray();
        QJsonArray now;
        for (int k = 0; k < 2; ++k) {
            const QJsonObject team = teams.at(k).toObject();
            now.append(QJsonObject{{QStringLiteral("team_id"), k + 1},
                                   {QStringLiteral("team_name"), team.value(QStringLiteral("name"))},
                                   {QStringLiteral("team_image"),
                                    state.baseUrl + kOwnPrefix + QStringLiteral("/team-%1.png").arg(k + 1)},
                                   {QStringLiteral("integral_num"),
                                    team.value(QStringLiteral("points")).toInt() + gain.at(k).toInt()}});
        }
        return {{QStringLiteral("pk_id"), send.event + 1},
                {QStringLiteral("student_team_id"), number(o, QStringLiteral("team"), 0) + 1},
                {QStringLiteral("teams"), now}};
    }
    // Event type "2" with the event's number as the object id.
    if (a == QLatin1String("team_pk_event_close"))
        return {{QStringLiteral("event_type"), QStringLiteral("2")}, {QStringLiteral("event_object_id"), id}};
    // Without an effect key the effect is "praise"; the URLs point at effectReply.
    if (a == QLatin1String("special_effect")) {
        const QString uuid = text(o, QStringLiteral("effect"), QStringLiteral("praise"));
        return {{QStringLiteral("uuid"), uuid},
                {QStringLiteral("type"), 1},
                {QStringLiteral("gif_url"), state.baseUrl + kOwnPrefix + QStringLiteral("/effects/%1.gif").arg(uuid)},
                {QStringLiteral("audio_url"), state.baseUrl + kOwnPrefix + QStringLiteral("/effects/%1.wav").arg(uuid)}};
    }
    // Publish and close carry the same data; "id" is the number coursewareDataReply reads back
    // from ?id=.
    if (a == QLatin1String("publish_h5_courseware") || a == QLatin1String("close_h5_courseware"))
        return {{QStringLiteral("h5_publish_id"), QStringLiteral("h5-") + id},
                {QStringLiteral("id"), id},
                {QStringLiteral("lesson_id"), lesson.lessonId},
                {QStringLiteral("mode_url"), QString()}};
    // The quiz window's content; questionReply reuses it for the "?" button. countdown defaults to
    // 60 s.
    if (a == QLatin1String("question")) {
        return {{QStringLiteral("exercise"),
                 QJsonObject{{QStringLiteral("exercise_id"), id},
                             {QStringLiteral("name"), text(o, QStringLiteral("name"))},
                             {QStringLiteral("question"), text(o, QStringLiteral("question"))},
                             {QStringLiteral("options"), o.value(QStringLiteral("options"))},
                             {QStringLiteral("countdown"), number(o, QStringLiteral("seconds"), 60)}}}};
    }
    if (a == QLatin1String("question_end"))
        return {{QStringLiteral("exercise_id"), id}};
    // Speaking-seat data; room_id is 9000 plus the event index, e.g. 9005 for events[5].
    if (a == QLatin1String("invite_speak"))
        return {{QStringLiteral("teacher_user_id"), QStringLiteral("t-") + lesson.lessonId},
                {QStringLiteral("teacher_type"), QStringLiteral("1")},
                {QStringLiteral("teacher_avatar"), avatar},
                {QStringLiteral("teacher_name"), lesson.teacher},
                {QStringLiteral("invite_id"), QStringLiteral("inv-") + id},
                {QStringLiteral("teacher_rtc_user_id"), QStringLiteral("teacher-") + lesson.lessonId},
                {QStringLiteral("web_rtc"),
                 QJsonObject{{QStringLiteral("rtc_user_id"), QStringLiteral("pupil-") + lesson.lessonId},
                             {QStringLiteral("room_id"), QString::number(9000 + send.event)},
                             {QStringLiteral("user_sign"), QStringLiteral("demo")},
                             {QStringLiteral("sdk_app_id"), QStringLiteral("1400000000")}}}};
    if (a == QLatin1String("open_hand_up") || a == QLatin1String("close_hand_up"))
        return {{QStringLiteral("hand_up_id"), id}};
    if (a == QLatin1String("live_end"))
        return {{QStringLiteral("teacher_type"), 2}};
    // An action with no case gets empty data.
    return {};
}

// What a room message changes at the school, before it leaves: the report
// is ready and the stream gone once the lesson ended, the pupil has a team
// once the contest started, a hand can be raised while hand-up is open.
void noteSent(DemoLiveState &state, const QString &lessonId, const DemoLiveSend &send)
{
    // Runs before the message is sent, so a request the pupil makes in answer to it already sees
    // the change, such as an open hand-up or a started contest.
    QMutexLocker lock(&state.mutex);
    LessonRun &run = state.results[lessonId];
    if (send.action == QLatin1String("live_end")) {
        run.ended = true;
        state.streamGone.insert(lessonId);
    } else if (send.action == QLatin1String("start_team_pk")) {
        run.contestStarted = true;
    } else if (send.action == QLatin1String("open_hand_up")) {
        // The hand-up's event number as text, the id handUpReply compares with the one the pupil
        // sends.
        run.handUp = QString::number(send.event + 1);
    } else if (send.action == QLatin1String("close_hand_up")) {
        run.handUp.clear();
    }
}

// Plays the script on one room connection; lives on the server's thread.
void startRun(const std::shared_ptr<DemoLiveState> &state, int client, const QString &lessonId)
{
    // The run object has no parent; runs holds it until stopRun or a new opening on the same
    // client deletes it, and its deletion drops its pending timers.
    auto *run = new QObject;
    {
        // Each opening resets the lesson's run, so points, lines and answered keys start again,
        // and the stream is on the air again.
        QMutexLocker lock(&state->mutex);
        if (QObject *old = state->runs.value(client))
            old->deleteLater();
        state->runs.insert(client, run);
        state->runLesson.insert(client, lessonId);
        LessonRun fresh;
        fresh.entered = QDateTime::currentDateTime();
        state->results.insert(lessonId, fresh);
        state->streamGone.remove(lessonId);
    }
    // Precondition: the lesson exists, which install's handler checks first. The copy lets the
    // step carry its own lesson.
    const DemoLiveLesson lesson = *state->lesson(lessonId);
    // One timer at a time, for the next message due: messages due together
    // leave in the script's order, and a late timer sends what it missed.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Index of the next timeline entry, shared by every call of the step.
    auto next = std::make_shared<int>(0);
    auto step = std::make_shared<std::function<void()>>();
    // The step holds itself only weakly; a strong self-reference would keep it alive forever.
    const std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [state, client, lesson, clock, next, run, weakStep] {
        const QVector<DemoLiveSend> &timeline = state->script->timeline;
        // Sends everything due: a timer that fires at 9 s with messages due at 8 s and 8.5 s sends
        // both, in order.
        while (*next < timeline.size() && timeline.at(*next).atMs <= clock->elapsed()) {
            const DemoLiveSend &send = timeline.at(*next);
            ++*next;
            const QJsonObject message{{QStringLiteral("action"), send.action},
                                      {QStringLiteral("data"), roomData(*state, lesson, send)}};
            noteSent(*state, lesson.lessonId, send);
            state->server->sendWebSocketText(client, compact(message));
        }
        if (*next < timeline.size()) {
            // Milliseconds until the next message, never negative.
            const int wait = int(qMax<qint64>(0, timeline.at(*next).atMs - clock->elapsed()));
            // The run is the timer's context, so a timer still pending when the run is deleted
            // never fires.
            if (const auto again = weakStep.lock())
                QTimer::singleShot(wait, Qt::PreciseTimer, run, [again] { (*again)(); });
        }
    };
    // The run owns the step; the timers only reach it while the run lives.
    QObject::connect(run, &QObject::destroyed, [step] { Q_UNUSED(step) });
    // The first step runs on the next event-loop turn, sending the messages due at 0 ms.
    QTimer::singleShot(0, run, [step] { (*step)(); });
}

void stopRun(DemoLiveState &state, int client)
{
    QMutexLocker lock(&state.mutex);
    // deleteLater ends the run's timers; the lesson's results stay, so the report can be read
    // after the pupil left.
    if (QObject *run = state.runs.take(client))
        run->deleteLater();
    state.runLesson.remove(client);
}

QString confPath(const QString &key)
{
    return SchoolConf::path(key);
}

QByteArray resource(const QString &name)
{
    // Reads ":/pages/<name>" from the resource registered by initDemoLivePages; a missing file
    // gives an empty body.
    QFile file(QStringLiteral(":/pages/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SchoolReply page(const QString &name)
{
    return SchoolReply::text(resource(name), "text/html; charset=utf-8");
}

// An id of the JSON body, sent as text or as a number.
QString idOfBody(const SchoolRequest &request, const QString &key)
{
    const QJsonValue id = request.bodyJson().value(key);
    // A number is truncated to a whole id, so 7 and 7.9 both give "7"; any other type gives the
    // empty text.
    return id.isString() ? id.toString() : id.isDouble() ? QString::number(qint64(id.toDouble())) : QString();
}

QString lessonOfBody(const SchoolRequest &request)
{
    return idOfBody(request, QStringLiteral("lesson_id"));
}

QStringList answerLetters(const QJsonObject &fields)
{
    const QJsonValue answer = fields.value(QStringLiteral("answer"));
    // Sorted so an answer listed as ["C","A"] compares equal to the given "A","C".
    QStringList letters = answer.isString() ? QStringList{answer.toString()} : textList(answer);
    letters.sort();
    return letters;
}

// A deterministic place among the classmates who answered right.
int rankOf(const DemoLiveScript &script, int event)
{
    // half is at least 1; with classSize 30 and event index 3, (3 * 7 + 2) % 15 = 8 gives rank 9.
    const int half = qMax(1, script.classSize / 2);
    return 1 + (event * 7 + 2) % half;
}

// ---------------------------------------------------------------- the school's answers

using Reply = std::optional<SchoolReply>;

// One route of the live side. `handler` answers for the demo's live lessons;
// with `over`, what it leaves (std::nullopt) gets the reply of the route that
// was there before (the demo's other lessons), else a 404 of the school.
struct LiveRoute
{
    // Method and path are handed to the server as they stand.
    QByteArray method;   // empty: every method
    QString path;
    bool prefix = false;
    bool over = false;
    // Returns std::nullopt to leave a request to the route that was there before or to a 404.
    std::function<Reply(DemoLiveState &, const SchoolRequest &)> handler;
};

QString lessonOfQuery(const SchoolRequest &request)
{
    return request.urlQuery().queryItemValue(QStringLiteral("lesson_id"));
}

// ---- room: what the pupil answers in class

// The lesson record; asking for it is entering the lesson, whose stream is on the air again.
Reply lessonInfoReply(DemoLiveState &state, const SchoolRequest &request)
{
    // An unknown lesson passes over to the school's own lesson record.
    const DemoLiveLesson *lesson = state.lesson(lessonOfQuery(request));
    if (!lesson)
        return std::nullopt;
    {
        QMutexLocker lock(&state.mutex);
        // Entering clears the ended mark, so a stream gone after live_end plays again.
        state.streamGone.remove(lesson->lessonId);
    }
    return SchoolReply::json(ok(lessonRecord(state, *lesson)));
}

// The "?" button: the class test, answerable at once, the first time in
// a run; after that the school has no question for the pupil.
Reply questionReply(DemoLiveState &state, const SchoolRequest &request)
{
    const DemoLiveLesson *lesson = state.lesson(lessonOfQuery(request));
    if (!lesson)
        return std::nullopt;
    // With no class test, test is -1 and the id "0"; the reply below is then a 404.
    const int test = state.firstEvent(QStringLiteral("class_test"));
    const QString id = QString::number(test + 1);
    bool first = false;
    bool answered = false;
    {
        QMutexLocker lock(&state.mutex);
        LessonRun &run = state.results[lesson->lessonId];
        // The first fetch in a run uses up the flag, whether or not the script has a test; later
        // fetches get 404 until the room reopens.
        first = !run.questionFetched;
        run.questionFetched = true;
        // Tells the page whether the quiz page already took an answer to the test.
        answered = run.answered.contains(QStringLiteral("test-") + id);
    }
    if (test < 0 || !first)
        return failure(404, QStringLiteral("暂无题目"));
    DemoLiveSend send;
    send.event = test;
    send.action = QStringLiteral("question");
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("type"), QStringLiteral("classroom_exercise")},
                                            {QStringLiteral("object_id"), id},
                                            {QStringLiteral("is_answered"), answered},
                                            {QStringLiteral("content"), roomData(state, *lesson, send)}}));
}

// The script event of `kind` that an id of the room names: `prefix` and the
// event's number from 1 ("sign-3"); nullptr for any other id.
const DemoLiveEvent *eventOfId(const DemoLiveState &state, const QString &id, QLatin1String prefix,
                               const QString &kind)
{
    // "sign-3" gives index 2; an id with a wrong prefix or a non-number after it resolves to
    // nothing.
    return id.startsWith(prefix) ? state.event(id.mid(prefix.size()).toInt() - 1, kind) : nullptr;
}

Reply signReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QString lessonId = lessonOfBody(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    const QString signId = text(request.bodyJson(), QStringLiteral("sign_id"));
    const DemoLiveEvent *event = eventOfId(state, signId, QLatin1String("sign-"), QStringLiteral("sign"));
    if (!event)
        return failure(404, QStringLiteral("没有这次签到"));
    // Default 5 points when the sign event has none.
    const int points = number(event->fields, QStringLiteral("points"), 5);
    // A second sign-in with the same id still succeeds, with 0 points and no report line.
    if (!state.answerOnce(lessonId, signId, [points](LessonRun &run) { run.points += points; }))
        return SchoolReply::json(ok(QJsonObject{{QStringLiteral("integral_num"), QStringLiteral("0")}},
                                    QStringLiteral("已经签到过了")));
    state.record(lessonId, QStringLiteral("签到"), QStringLiteral("已签到，获得 %1 积分").arg(points));
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("integral_num"), QString::number(points)}},
                                QStringLiteral("签到成功")));
}

Reply redPacketReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QString lessonId = lessonOfBody(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    const QString packetId = text(request.bodyJson(), QStringLiteral("red_packet_id"));
    const DemoLiveEvent *event = eventOfId(state, packetId, QLatin1String("rp-"), QStringLiteral("red_packet"));
    if (!event)
        return failure(404, QStringLiteral("红包不存在"));
    int coins = number(event->fields, QStringLiteral("coins"), 1);
    // A packet is opened once.
    if (!state.answerOnce(lessonId, packetId, [coins](LessonRun &run) { run.coins += coins; }))
        coins = 0;
    // A packet already opened answers num "0" and adds no report line.
    if (coins > 0)
        state.record(lessonId, QStringLiteral("红包"), QStringLiteral("抢到 %1 Lirmo币").arg(coins));
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("packet_type"), QStringLiteral("2")},
                                            {QStringLiteral("num"), QString::number(coins)}}));
}

Reply answerSheetReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QJsonObject body = request.bodyJson();
    const QString lessonId = lessonOfBody(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    const QString sheetId = text(body, QStringLiteral("answer_sheet_id"));
    // Sheet id "4" names events[3].
    const int index = sheetId.toInt() - 1;
    const DemoLiveEvent *event = state.event(index, QStringLiteral("answer_sheet"));
    if (!event)
        return failure(404, QStringLiteral("答题卡不存在"));
    // The answer arrives as a JSON text inside the body, e.g. "[\"B\",\"A\"]"; it is parsed and
    // sorted to A, B. Text that is no JSON array gives an empty list, which is wrong and shows as
    // unanswered.
    QStringList given = textList(QJsonDocument::fromJson(text(body, QStringLiteral("answer")).toUtf8()).array());
    given.sort();
    const QString right = answerLetters(event->fields).join(QString());
    const bool isRight = given == answerLetters(event->fields);
    const int points = isRight ? number(event->fields, QStringLiteral("points"), 10) : 0;
    // A rank only for a right answer; a wrong one has rank 0.
    const int rank = isRight ? rankOf(*state.script, index) : 0;
    const int classSize = state.script->classSize;
    // Classmates answering right: two thirds of the class, or the pupil's rank if higher; a class
    // of 30 gives 20.
    const int rightCount = qMax(rank, classSize * 2 / 3);
    // The counts and points of a sheet count once; the report line and the teacher's chat line
    // below follow every submission.
    state.answerOnce(lessonId, QStringLiteral("sheet-") + sheetId, [isRight, points](LessonRun &run) {
        run.sheets += 1;
        run.rightSheets += isRight ? 1 : 0;
        run.points += points;
    });
    const QString yours = given.isEmpty() ? QStringLiteral("未作答") : given.join(QString());
    const QString verdict = isRight ? QStringLiteral("回答正确，获得 %1 积分，排名第 %2").arg(points).arg(rank)
                                    : QStringLiteral("回答错误（你的答案 %1，正确答案 %2）").arg(yours, right);
    state.record(lessonId, QStringLiteral("答题卡 %1").arg(sheetId), verdict);
    state.teacherSays(lessonId, QStringLiteral("答题卡结果：%1/%2 人答对，正确答案 %3。你%4")
                                    .arg(rightCount)
                                    .arg(classSize)
                                    .arg(right, verdict));
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("integral_num"), QString::number(points)},
                                            {QStringLiteral("is_right"), isRight ? QStringLiteral("1") : QStringLiteral("0")},
                                            {QStringLiteral("rank"), rank},
                                            {QStringLiteral("right_num"), rightCount},
                                            {QStringLiteral("class_size"), classSize},
                                            {QStringLiteral("answer"), right}}));
}

Reply voteReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QJsonObject body = request.bodyJson();
    const QString lessonId = lessonOfBody(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    // teacher_vote_id must be a JSON number; a text "3" reads as 0 and finds no vote.
    const int voteId = body.value(QStringLiteral("teacher_vote_id")).toInt();
    const DemoLiveEvent *event = state.event(voteId - 1, QStringLiteral("vote"));
    if (!event)
        return failure(404, QStringLiteral("投票不存在"));
    const QStringList options = textList(event->fields.value(QStringLiteral("options")));
    // vote_value is 1-based: 1 is the first option.
    const int choice = body.value(QStringLiteral("vote_value")).toInt();
    if (choice < 1 || choice > options.size())
        return failure(400, QStringLiteral("没有这个选项"));
    const QJsonArray seeded = event->fields.value(QStringLiteral("votes")).toArray();
    QJsonArray counts;
    QStringList parts;
    for (int k = 0; k < options.size(); ++k) {
        // The seeded classmates' counts plus the pupil's one vote; without votes the seeds are 0.
        // votes [12, 8] with choice 2 give 12 and 9. Nothing is stored, so each vote is counted
        // against the seeds again.
        const int count = seeded.at(k).toInt() + (k + 1 == choice ? 1 : 0);
        counts.append(QJsonObject{{QStringLiteral("option_id"), k + 1},
                                  {QStringLiteral("option_name"), options.at(k)},
                                  {QStringLiteral("count"), count}});
        parts.append(QStringLiteral("%1 %2 票").arg(options.at(k)).arg(count));
    }
    state.record(lessonId, QStringLiteral("投票"), QStringLiteral("投给了“%1”").arg(options.at(choice - 1)));
    state.teacherSays(lessonId, QStringLiteral("投票结果（%1）：%2")
                                    .arg(text(event->fields, QStringLiteral("title")), parts.join(QStringLiteral("，"))));
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("options"), counts}}, QStringLiteral("投票成功")));
}

// The raised hand: taken while the teacher's hand-up is open; the teacher
// answers in the chat the first time.
Reply handUpReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QString lessonId = lessonOfBody(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    // The id may come as text or as a number, and must name a hand_up event.
    const QString id = idOfBody(request, QStringLiteral("hand_up_id"));
    if (!state.event(id.toInt() - 1, QStringLiteral("hand_up")))
        return failure(404, QStringLiteral("没有这次举手"));
    {
        QMutexLocker lock(&state.mutex);
        // Only the hand-up the teacher has open is taken; a lesson with no run reads an empty id
        // and is refused.
        if (state.results.value(lessonId).handUp != id)
            return failure(400, QStringLiteral("举手已结束"));
    }
    // The teacher answers the first raise only; later raises still succeed.
    if (state.answerOnce(lessonId, QStringLiteral("hand-") + id))
        state.teacherSays(lessonId, QStringLiteral("看到你举手了，请在聊天区说说你的想法。"));
    return SchoolReply::json(ok(QJsonObject(), QStringLiteral("举手成功")));
}

// The team contest: the three replies (team, points of a question, result)
// follow the script's contest event.
Reply contestReply(DemoLiveState &state, const QString &lessonId, int stage)
{
    if (!state.lesson(lessonId))
        return std::nullopt;
    // The replies always follow the first contest event of the script.
    const int index = state.firstEvent(QStringLiteral("contest"));
    if (index < 0)
        return failure(404, QStringLiteral("没有战队PK"));
    // The lesson view asks for the pupil's team as it opens: no team
    // (and no score strip) before the teacher starts the contest.
    if (stage == 0) {
        QMutexLocker lock(&state.mutex);
        if (!state.results.value(lessonId).contestStarted)
            return failure(404, QStringLiteral("战队PK还没有开始"));
    }
    const QJsonObject &o = state.script->events.at(index).fields;
    const QJsonArray teams = o.value(QStringLiteral("teams")).toArray();
    const QJsonArray gain = o.value(QStringLiteral("gain")).toArray();
    // The pupil's team index, 0 or 1, as the reader checked.
    const int own = number(o, QStringLiteral("team"), 0);
    QJsonArray list;
    for (int k = 0; k < 2; ++k) {
        const QJsonObject team = teams.at(k).toObject();
        const int start = team.value(QStringLiteral("points")).toInt();
        const int won = gain.at(k).toInt();
        // integral_num by stage: 0 gives the start points, 1 the question's gain, 2 their sum;
        // start 100 and 90 with gain 20 and 30 give 100/90, 20/30 and 120/120.
        list.append(QJsonObject{{QStringLiteral("team_id"), k + 1},
                                {QStringLiteral("team_name"), team.value(QStringLiteral("name"))},
                                {QStringLiteral("team_image"),
                                 state.baseUrl + kOwnPrefix + QStringLiteral("/team-%1.png").arg(k + 1)},
                                {QStringLiteral("integral_num"), stage == 0 ? start : stage == 1 ? won : start + won}});
    }
    // The pupil contributes nothing before the contest question; pupilPoints default 5, reward
    // default 20.
    const int pupil = stage == 0 ? 0 : number(o, QStringLiteral("pupilPoints"), 5);
    const int reward = stage == 2 ? number(o, QStringLiteral("reward"), 20) : 0;
    if (stage == 2) {
        const QJsonObject mine = list.at(own).toObject();
        const QJsonObject theirs = list.at(1 - own).toObject();
        // A tie is not a win: in the 120/120 example no reward is paid.
        const bool won = mine.value(QStringLiteral("integral_num")).toInt() > theirs.value(QStringLiteral("integral_num")).toInt();
        {
            QMutexLocker lock(&state.mutex);
            // The pupil's points and any reward are credited at the result stage, directly rather
            // than through answerOnce.
            state.results[lessonId].points += pupil + (won ? reward : 0);
        }
        state.record(lessonId, QStringLiteral("战队PK"),
                     QStringLiteral("%1队 %2 : %3 %4队，你为本队贡献 %5 分%6")
                         .arg(mine.value(QStringLiteral("team_name")).toString())
                         .arg(mine.value(QStringLiteral("integral_num")).toInt())
                         .arg(theirs.value(QStringLiteral("integral_num")).toInt())
                         .arg(theirs.value(QStringLiteral("team_name")).toString())
                         .arg(pupil)
                         .arg(won ? QStringLiteral("，宝箱 %1 积分").arg(reward) : QString()));
    }
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("pk_id"), index + 1},
                                            {QStringLiteral("student_team_id"), own + 1},
                                            {QStringLiteral("student_integral_num"), pupil},
                                            {QStringLiteral("reward_integral_num"), reward},
                                            {QStringLiteral("teams"), list}}));
}

// The class test's answer from the quiz page: the points and the report's
// line once; a second answer (the test fetched with "?" and published by the
// teacher) gains nothing.
Reply classTestReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QJsonObject body = request.bodyJson();
    // Here the lesson id is read as text only.
    const QString lessonId = text(body, QStringLiteral("lesson_id"));
    const QString exercise = text(body, QStringLiteral("exercise_id"));
    const DemoLiveEvent *event = state.event(exercise.toInt() - 1, QStringLiteral("class_test"));
    // The route is this side's own, so an unknown lesson gets a 404 rather than passing over.
    if (!state.lesson(lessonId) || !event)
        return failure(404, QStringLiteral("测验不存在"));
    const QString given = text(body, QStringLiteral("answer"));
    const QString right = answerLetters(event->fields).join(QString());
    // Exact comparison with the single right letter: "A" is right, "a" is not.
    const bool isRight = given == right;
    const int points = isRight ? number(event->fields, QStringLiteral("points"), 10) : 0;
    // Only the first answer scores and adds a report line; a repeat reports is_answered true and 0
    // points.
    const bool first =
        state.answerOnce(lessonId, QStringLiteral("test-") + exercise, [points](LessonRun &run) { run.points += points; });
    if (first)
        state.record(lessonId, QStringLiteral("课堂测验：") + text(event->fields, QStringLiteral("name")),
                     isRight ? QStringLiteral("回答正确，获得 %1 积分").arg(points)
                             : QStringLiteral("回答错误（你的答案 %1，正确答案 %2）").arg(given, right));
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("right"), isRight},
                                            {QStringLiteral("answer"), right},
                                            {QStringLiteral("integral_num"), first ? points : 0},
                                            {QStringLiteral("is_answered"), !first}},
                                first ? QStringLiteral("ok") : QStringLiteral("已经作答过了")));
}

QVector<LiveRoute> roomRoutes()
{
    // Binds the stage and how the lesson id is found, as the three contest routes read it from
    // different places.
    const auto contest = [](int stage, QString (*lessonOf)(const SchoolRequest &)) {
        return [stage, lessonOf](DemoLiveState &state, const SchoolRequest &request) {
            return contestReply(state, lessonOf(request), stage);
        };
    };
    // The stage-2 POST carries the lesson id in a form-encoded body, not in the URL.
    const auto formLesson = [](const SchoolRequest &request) {
        return QUrlQuery(QString::fromUtf8(request.body).trimmed()).queryItemValue(QStringLiteral("lesson_id"));
    };
    // The school's own paths go over the earlier routes, so the demo's other lessons keep their
    // replies; the class-test answer is this side's own path.
    return {
        {"GET", confPath(QStringLiteral("LessonInfo")), false, true, lessonInfoReply},
        {"GET", confPath(QStringLiteral("getQuestionData")), false, true, questionReply},
        {"POST", confPath(QStringLiteral("Sign")), false, true, signReply},
        {"POST", confPath(QStringLiteral("RedPacket")), false, true, redPacketReply},
        {"POST", confPath(QStringLiteral("AnswerSheet")), false, true, answerSheetReply},
        {"POST", confPath(QStringLiteral("AddVote")), false, true, voteReply},
        {"POST", confPath(QStringLiteral("HandUp")), false, true, handUpReply},
        {"GET", SchoolLiveContest::teamIdPath(), false, true, contest(0, lessonOfQuery)},
        {"GET", SchoolLiveContest::resultPath(), false, true, contest(1, lessonOfQuery)},
        {"POST", SchoolLiveContest::endResultPath(), false, true, contest(2, formLesson)},
        {"POST", kOwnPrefix + QStringLiteral("/class-test"), false, false, classTestReply},
    };
}

// ---- reports: the end of the lesson and the learning report

// No review; the report is ready once the lesson ended.
Reply commentCheckReply(DemoLiveState &state, const SchoolRequest &request)
{
    if (!state.lesson(lessonOfBody(request)))
        return std::nullopt;
    // is_show "0": no review step before the end dialog.
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}));
}

Reply reportStatusReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QString lessonId = lessonOfBody(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    QMutexLocker lock(&state.mutex);
    // "1" only after live_end in the current run; a lesson without a run reads as not ended.
    const bool ended = state.results.value(lessonId).ended;
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("status"), ended ? QStringLiteral("1") : QStringLiteral("0")}}));
}

Reply reportReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QString lessonId = lessonOfQuery(request);
    if (!state.lesson(lessonId))
        return std::nullopt;
    QMutexLocker lock(&state.mutex);
    // A copy taken under the lock; the totals come from the current run only.
    const LessonRun run = state.results.value(lessonId);
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("integral_num"), run.points},
                                            {QStringLiteral("coin_num"), run.coins},
                                            {QStringLiteral("right_num"), run.rightSheets},
                                            {QStringLiteral("answer_num"), run.sheets}}));
}

// The report page's data: the totals and a line per thing the pupil did.
Reply reportDataReply(DemoLiveState &state, const SchoolRequest &request)
{
    const QString lessonId = lessonOfQuery(request);
    const DemoLiveLesson *lesson = state.lesson(lessonId);
    // An own route: an unknown lesson gets this side's 404, nothing passes over.
    if (!lesson)
        return failure(404, QStringLiteral("没有这节课"));
    QMutexLocker lock(&state.mutex);
    const LessonRun run = state.results.value(lessonId);
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("title"), lesson->title},
                                            {QStringLiteral("teacher"), lesson->teacher},
                                            {QStringLiteral("entered"), run.entered.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                                            {QStringLiteral("integral_num"), run.points},
                                            {QStringLiteral("coin_num"), run.coins},
                                            {QStringLiteral("right_num"), run.rightSheets},
                                            {QStringLiteral("answer_num"), run.sheets},
                                            {QStringLiteral("lines"), run.lines}}));
}

// The report page of a live lesson: <lessonReport>/<lesson id>[/...].
Reply reportPageReply(DemoLiveState &state, const SchoolRequest &request)
{
    // The lesson id is the first segment after the report path: "<lessonReport>/12/x" gives "12".
    QString id = request.path.mid(confPath(QStringLiteral("lessonReport")).size());
    if (id.startsWith(QLatin1Char('/')))
        id.remove(0, 1);
    if (!state.lesson(id.section(QLatin1Char('/'), 0, 0)))
        return std::nullopt;
    return page(QStringLiteral("demo-report.html"));
}

QVector<LiveRoute> reportRoutes()
{
    return {
        {"POST", confPath(QStringLiteral("checkIsShowComment")), false, true, commentCheckReply},
        {"POST", confPath(QStringLiteral("ReportStatus")), false, true, reportStatusReply},
        {"GET", confPath(QStringLiteral("Report")), false, true, reportReply},
        {"GET", confPath(QStringLiteral("lessonReport")), true, true, reportPageReply},
        {{}, kOwnPrefix + QStringLiteral("/report-data"), false, false, reportDataReply},
    };
}

// ---- pages: chat (with the room channel), quiz and courseware, their scripts

Reply coursewareDataReply(DemoLiveState &state, const SchoolRequest &request)
{
    const DemoLiveEvent *event =
        state.event(request.urlQuery().queryItemValue(QStringLiteral("id")).toInt() - 1, QStringLiteral("courseware"));
    if (!event)
        return failure(404, QStringLiteral("课件不存在"));
    return SchoolReply::json(ok(QJsonObject{{QStringLiteral("title"), text(event->fields, QStringLiteral("title"))},
                                            {QStringLiteral("text"), text(event->fields, QStringLiteral("text"))}}));
}

QVector<LiveRoute> pageRoutes()
{
    // The page is read once, when the routes are built, and the same reply is served every time.
    const auto fixedPage = [](const QString &name) {
        const SchoolReply reply = page(name);
        return [reply](DemoLiveState &, const SchoolRequest &) -> Reply { return reply; };
    };
    // Scripts likewise, read once and served with a JavaScript content type.
    const auto script = [](const QString &name) {
        const SchoolReply reply = SchoolReply::text(resource(name), "application/javascript; charset=utf-8");
        return [reply](DemoLiveState &, const SchoolRequest &) -> Reply { return reply; };
    };
    return {
        {"GET", confPath(QStringLiteral("Forum")), true, false, fixedPage(QStringLiteral("demo-chat.html"))},
        {"GET", confPath(QStringLiteral("Quiz")), false, false, fixedPage(QStringLiteral("demo-quiz.html"))},
        {"GET", SchoolLiveContest::coursewarePath(), true, false, fixedPage(QStringLiteral("demo-courseware.html"))},
        {{}, kOwnPrefix + QStringLiteral("/room.js"), false, false, script(QStringLiteral("demo-room.js"))},
        {{}, kOwnPrefix + QStringLiteral("/quiz.js"), false, false, script(QStringLiteral("demo-quiz.js"))},
        {{}, kOwnPrefix + QStringLiteral("/pages.js"), false, false, script(QStringLiteral("demo-pages.js"))},
        {{}, kOwnPrefix + QStringLiteral("/courseware"), false, false, coursewareDataReply},
        // Anything else below the pages' own folder.
        {{}, kOwnPrefix, true, false,
         [](DemoLiveState &, const SchoolRequest &) -> Reply { return failure(404, QStringLiteral("not found")); }},
    };
}

// ---- media: pictures, effects, the live streams

// The effect resources: the praise kinds added to whatever the school listed before.
Reply effectListReply(DemoLiveState &state, const SchoolRequest &request)
{
    QJsonArray list;
    // The school's earlier list, fetched through its own route for the same request; without one
    // the list starts empty.
    if (state.earlierEffects) {
        const QJsonObject body = QJsonDocument::fromJson(state.earlierEffects->replyFor(request).body).object();
        list = body.value(QStringLiteral("data")).toArray();
    }
    QSet<QString> listed;
    for (const QJsonValue &item : list)
        listed.insert(item.toObject().value(QStringLiteral("uuid")).toString());
    // Adds only the effect uuids not yet listed, so the school's own entries win.
    for (const QString &uuid : effectKinds()) {
        if (!listed.contains(uuid))
            list.append(SchoolLiveContest::effect(uuid, state.baseUrl + kOwnPrefix + QStringLiteral("/effects/%1.gif").arg(uuid),
                                                  state.baseUrl + kOwnPrefix + QStringLiteral("/effects/%1.wav").arg(uuid)));
    }
    return SchoolReply::json(SchoolLiveContest::effectsBody(list));
}

Reply effectReply(DemoLiveState &, const SchoolRequest &request)
{
    if (request.path.endsWith(QLatin1String(".gif"))) {
        // Built on the first request and kept; every effect name gets this same picture.
        static const QByteArray gif = praiseGif();
        return SchoolReply::text(gif, "image/gif");
    }
    if (request.path.endsWith(QLatin1String(".wav")))
        return SchoolReply::text(SchoolLiveContest::wavBytes(600), "audio/wav");
    return failure(404, QStringLiteral("not found"));
}

// A live lesson's stream: gone from the live_end until the lesson is
// entered again; else the clip (the server's static files).
Reply streamReply(DemoLiveState &state, const SchoolRequest &request)
{
    // The lock also guards streamGone, which noteSent changes from the run.
    QMutexLocker lock(&state.mutex);
    for (const DemoLiveLesson &lesson : state.lessons) {
        // 404 only for the clip of a lesson whose run reached live_end and has not been entered
        // since.
        if (request.path == QLatin1Char('/') + lesson.clipPath && state.streamGone.contains(lesson.lessonId))
            return SchoolReply::jsonStatus(404, QStringLiteral("直播已结束"));
    }
    // Otherwise the earlier route serves the clip as a static file.
    return std::nullopt;
}

QVector<LiveRoute> mediaRoutes(const QVector<DemoLiveLesson> &lessons)
{
    // Each picture is drawn once, when the routes are built.
    const auto picture = [](const QColor &colour, int shape) {
        const SchoolReply reply = SchoolReply::text(badge(colour, shape), "image/png");
        return [reply](DemoLiveState &, const SchoolRequest &) -> Reply { return reply; };
    };
    QVector<LiveRoute> routes{
        {{}, kOwnPrefix + QStringLiteral("/teacher.png"), false, false, picture(QColor(58, 110, 220), 0)},
        {{}, kOwnPrefix + QStringLiteral("/team-1.png"), false, false, picture(QColor(22, 132, 242), 1)},
        {{}, kOwnPrefix + QStringLiteral("/team-2.png"), false, false, picture(QColor(242, 48, 22), 2)},
        {{}, kOwnPrefix + QStringLiteral("/effects"), true, false, effectReply},
        {"GET", SchoolLiveContest::effectsPath(), false, false, effectListReply},
    };
    // One pass-over route per clip path, so the stream can vanish after live_end.
    for (const DemoLiveLesson &lesson : lessons)
        routes.append({{}, QLatin1Char('/') + lesson.clipPath, false, true, streamReply});
    return routes;
}

void installRoutes(const std::shared_ptr<DemoLiveState> &state)
{
    SchoolServer &server = *state->server;
    // Taken before installing, since the media family puts its own route on the same effects path.
    state->earlierEffects = server.routeFor("GET", SchoolLiveContest::effectsPath());
    for (const QVector<LiveRoute> &family : {roomRoutes(), reportRoutes(), pageRoutes(), mediaRoutes(state->lessons)}) {
        for (const LiveRoute &route : family) {
            const auto handler = route.handler;
            // Over routes: std::nullopt goes on to the route that was there before.
            if (route.over) {
                server.setRouteOver(route.method, route.path, route.prefix,
                                    [state, handler](const SchoolRequest &request) { return handler(*state, request); });
                continue;
            }
            SchoolRoute own;
            own.method = route.method;
            own.path = route.path;
            own.prefix = route.prefix;
            // Own routes: std::nullopt becomes a 404.
            own.handler = [state, handler](const SchoolRequest &request) {
                return handler(*state, request).value_or(failure(404, QStringLiteral("not found")));
            };
            server.setRoute(own);
        }
    }

    // The notes button's snapshot: credentials for the storage stand-in on
    // this server, the upload, and the stored picture for the chat page's notes.
    const std::shared_ptr<OssStandIn> notes = state->notes;
    for (SchoolRoute route : {notes->route(), notes->readRoute()}) {
        const SchoolRouteHandler handler = route.handler;
        route.handler = [notes, handler](const SchoolRequest &request) { return handler(request); };
        server.setRoute(route);
    }
    // The credential route under OssSecret points at this server's base URL.
    server.setRoute(notes->secretRoute(confPath(QStringLiteral("OssSecret")), state->baseUrl));
}

} // namespace

// ---------------------------------------------------------------- DemoLive

DemoLive::DemoLive() = default;
DemoLive::~DemoLive() = default;

bool DemoLive::loadScript(const QString &path, QString *error, const QVector<DemoLiveClip> &clips)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Error form "path: (file): reason", like the reader's other errors.
        if (error)
            *error = QStringLiteral("%1: (file): %2").arg(path, file.errorString());
        return false;
    }
    return parseScript(file.readAll(), path, error, clips);
}

bool DemoLive::parseScript(const QByteArray &text, const QString &fileName, QString *error,
                           const QVector<DemoLiveClip> &clips)
{
    auto script = std::make_shared<DemoLiveScript>();
    // The reader sees the file name for its messages and the clips for its time bounds.
    if (!ScriptReader(fileName, clips, error).read(text, script.get()))
        return false;
    script->timeline = buildTimeline(script->events);
    // Replaced only after a successful read, so a failed parse keeps the script loaded before.
    m_script = script;
    return true;
}

// (ms, action) pairs in send order; empty before any script is loaded.
QVector<QPair<int, QString>> DemoLive::timeline() const
{
    QVector<QPair<int, QString>> list;
    if (m_script) {
        for (const DemoLiveSend &send : m_script->timeline)
            list.append({send.atMs, send.action});
    }
    return list;
}

void DemoLive::install(SchoolServer &server, const QVector<DemoLiveLesson> &lessons)
{
    initDemoLivePages();
    auto state = std::make_shared<DemoLiveState>();
    // Without a loaded script the state gets an empty one, so every room opening sends nothing.
    state->script = m_script ? m_script : std::make_shared<DemoLiveScript>();
    state->server = &server;
    state->baseUrl = server.baseUrl();
    state->lessons = lessons;
    state->notes = std::make_shared<OssStandIn>(QStringLiteral("demo-notes"), QStringLiteral("demo-key-id"),
                                                QStringLiteral("demo-key-secret"), QStringLiteral("demo-token"));
    installRoutes(state);

    // The room channel: the chat page's websocket. Every opening plays the
    // script from its start; closing it (the pupil left) stops it.
    server.setWebSocketHandler([state](const SchoolWebSocketEvent &event) {
        // Any closing stops the run of that client; a client with no run is simply not in the
        // maps.
        if (event.kind == SchoolWebSocketEvent::Kind::Closed) {
            stopRun(*state, event.clientId);
            return;
        }
        // Only openings on the room path start a script.
        if (event.kind != SchoolWebSocketEvent::Kind::Opened || event.requestUrl.path() != kRoomPath)
            return;
        const QString lessonId = QUrlQuery(event.requestUrl).queryItemValue(QStringLiteral("lesson_id"));
        // A room for an unknown lesson is closed at once.
        if (!state->lesson(lessonId)) {
            state->server->closeWebSocket(event.clientId);
            return;
        }
        // Every opening restarts the script and resets the lesson's results.
        startRun(state, event.clientId, lessonId);
    });
}

QJsonObject DemoLive::pageMessage(const DemoLiveLesson &lesson)
{
    // The "tolive" page message; the student course id is derived the same way as in lessonRecord,
    // and teach_type matches its "2" for a primary class and "1" otherwise.
    return QJsonObject{{QStringLiteral("oper"), QStringLiteral("tolive")},
                       {QStringLiteral("lesson_id"), lesson.lessonId},
                       {QStringLiteral("student_course_id"), studentCourseId(lesson)},
                       {QStringLiteral("teach_type"), lesson.primaryClass ? QStringLiteral("2") : QStringLiteral("1")}};
}

} // namespace kavolo::test
