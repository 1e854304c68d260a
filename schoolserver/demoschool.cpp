/*
 * Loads the demo school's courses and lessons from courses.json and lessons.json in a data folder,
 * checks every field, and on the first fault stops with a message that names the file and the
 * field. makeMedia() then uses ffmpeg to make a clip for each lesson kind that has one, writes the
 * download materials, and makes the praise effect's picture and sound in a cache folder; along the
 * way it sets each lesson's clipPath, or an `unavailable` reason when something fails. install()
 * serves the course page, the covers, the lesson records, the timelines, the event, answer and
 * red-packet replies and the open-course pages on a SchoolServer, using what load() and
 * makeMedia() left. It therefore has to run after both of them. The live lessons are handed to
 * DemoLive through liveLessons() and liveClips(); their requests get no reply here, so the route
 * the server already had for that address answers them.
 */
#include "schoolserver/demoschool.h"

#include "schoolserver/demolive.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/prctl.h>

namespace kavolo::test {

namespace {

// File names inside the data folder given to load(); each Reader also uses its name as the first
// part of every error message.
const QString kCourses = QStringLiteral("courses.json");
const QString kLessons = QStringLiteral("lessons.json");
// Clip lengths a person can watch, and the picture of every clip.
constexpr int kShortestClip = 180;
// Inclusive range for a clip lesson's "seconds". Every marker or event must then fall between
// second 1 and seconds - 20, e.g. 1 to 160 for a 180-second lesson.
constexpr int kLongestClip = 300;
// Passed as the s= size of ffmpeg's colour source.
const QString kClipSize = QStringLiteral("640x360");
// Frames per second of the colour source. It is also passed as the keyframe interval (-g), which
// gives one keyframe for every second of clip.
constexpr int kClipRate = 10;
// Bumped when the clips' look changes, so cached clips are made again.
const QByteArray kClipRecipe = "demo-clip-4";
// The pupil of SchoolLogin's replies, whom the replayed praise addresses.
const QString kPupilId = QStringLiteral("10086");
// The "APP下载" pop-up's picture among the server's compiled-in pages.
const QString kAppPicture = QStringLiteral("/pages/demo-app-download.png");

// One-line JSON text of an object; page messages travel inside the course page as such strings.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The school's usual success envelope: status_code 200, message "ok", and the payload under
// "data".
QJsonObject okBody(const QJsonValue &data)
{
    return QJsonObject{{QStringLiteral("status_code"), 200},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

// Reading a data file: every fault names the file and the field.
class Reader
{
public:
    // `error` may be null; fail() then only returns false.
    Reader(QString file, QString *error)
        : m_file(std::move(file))
        , m_error(error)
    {
    }

    bool fail(const QString &field, const QString &what)
    {
        if (m_error)
            *m_error = QStringLiteral("%1: %2: %3").arg(m_file, field, what);
        return false;
    }

    // When `required` is false, an absent key succeeds and leaves *out as it was. A present value
    // must be a string that is not blank after trimming, and *out gets it untrimmed.
    bool text(const QJsonObject &object, const QString &at, const QString &key, QString *out, bool required = true)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() && !required)
            return true;
        if (value.isUndefined())
            return fail(at + QLatin1Char('.') + key, QStringLiteral("missing"));
        if (!value.isString())
            return fail(at + QLatin1Char('.') + key, QStringLiteral("not a text"));
        if (value.toString().trimmed().isEmpty())
            return fail(at + QLatin1Char('.') + key, QStringLiteral("empty"));
        *out = value.toString();
        return true;
    }

    // Accepts only a JSON number with no fraction inside [low, high], both ends included: 12 and
    // 12.0 pass, 12.5 and the string "12" fail as "not a whole number".
    bool number(const QJsonObject &object, const QString &at, const QString &key, int low, int high, int *out)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return fail(at + QLatin1Char('.') + key, QStringLiteral("missing"));
        // -1 only fills `number` for non-numbers; the isDouble() test on the next line rejects
        // those anyway.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number != double(int(number)))
            return fail(at + QLatin1Char('.') + key, QStringLiteral("not a whole number"));
        if (number < low || number > high)
            return fail(at + QLatin1Char('.') + key, QStringLiteral("%1 is not within %2 to %3").arg(number).arg(low).arg(high));
        *out = int(number);
        return true;
    }

    // A missing key and a value of the wrong kind get different messages, so the data file can be
    // fixed from the message alone.
    bool object(const QJsonObject &parent, const QString &at, const QString &key, QJsonObject *out)
    {
        const QJsonValue value = parent.value(key);
        if (!value.isObject())
            return fail(at + QLatin1Char('.') + key, value.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not an object"));
        *out = value.toObject();
        return true;
    }

    // Needs a non-empty array of non-blank strings. Items are appended to *out, so texts read
    // before a failing item stay in it.
    bool texts(const QJsonObject &parent, const QString &at, const QString &key, QStringList *out)
    {
        const QJsonValue value = parent.value(key);
        if (!value.isArray() || value.toArray().isEmpty())
            return fail(at + QLatin1Char('.') + key,
                        value.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not a list of texts"));
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString() || item.toString().trimmed().isEmpty())
                return fail(at + QLatin1Char('.') + key, QStringLiteral("not a list of texts"));
            out->append(item.toString());
        }
        return true;
    }

    bool document(const QString &dir, const QString &key, QJsonArray *items)
    {
        QFile file(QDir(dir).filePath(m_file));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("(file)"), QStringLiteral("cannot be read: ") + file.errorString());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return fail(QStringLiteral("(file)"), QStringLiteral("not JSON at offset %1: %2")
                                                      .arg(parseError.offset)
                                                      .arg(parseError.errorString()));
        // A top-level array, or an object without the list, ends up here.
        if (!document.isObject() || !document.object().value(key).isArray())
            return fail(key, QStringLiteral("missing or not a list"));
        *items = document.object().value(key).toArray();
        return true;
    }

private:
    QString m_file;
    QString *m_error;
};

// Reads one answer sheet: id, question, type, options and right answers, all required. The type
// must be "single" or "multiple", there must be 2 to 5 options, and every right answer must be the
// exact text of an option. Example: options ["1/2","1/3"] with right ["1/3"] passes as a
// single-choice sheet, while right ["1/4"] fails.
bool readSheet(Reader &reader, const QJsonObject &object, const QString &at, DemoSchool::Sheet *sheet)
{
    QString type;
    if (!reader.text(object, at, QStringLiteral("id"), &sheet->id)
        || !reader.text(object, at, QStringLiteral("question"), &sheet->question)
        || !reader.text(object, at, QStringLiteral("type"), &type)
        || !reader.texts(object, at, QStringLiteral("options"), &sheet->options)
        || !reader.texts(object, at, QStringLiteral("right"), &sheet->right))
        return false;
    // Checked after all fields are read, so a missing field is reported before a bad type.
    if (type != QLatin1String("single") && type != QLatin1String("multiple"))
        return reader.fail(at + QStringLiteral(".type"), QStringLiteral("\"%1\" is neither \"single\" nor \"multiple\"").arg(type));
    sheet->multiple = type == QLatin1String("multiple");
    // Five options at most matches the letters A to E that letter() gives them.
    if (sheet->options.size() < 2 || sheet->options.size() > 5)
        return reader.fail(at + QStringLiteral(".options"), QStringLiteral("a sheet has 2 to 5 options"));
    for (const QString &right : sheet->right) {
        if (!sheet->options.contains(right))
            return reader.fail(at + QStringLiteral(".right"), QStringLiteral("\"%1\" is not one of the options").arg(right));
    }
    // A multiple-choice sheet needs at least one right option too, because texts() rejects an
    // empty list.
    if (!sheet->multiple && sheet->right.size() != 1)
        return reader.fail(at + QStringLiteral(".right"), QStringLiteral("a single-choice sheet has one right option"));
    return true;
}

// The letter of option `index` (A, B, ...), as the sheets show and answer them.
QString letter(int index)
{
    // Maps an option's position to its letter: 0 gives "A", 4 gives "E". Callers pass positions of
    // options that readSheet() has checked, so the index is never -1.
    return QString(QChar('A' + index));
}

// Used only to show a command in error messages in a form a shell would take back.
QString shellQuoted(const QString &argument)
{
    // Arguments made only of these characters are shown bare.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+@,-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    // Any other argument is wrapped in single quotes, with each quote inside it written as '\'',
    // so it's becomes 'it'\''s'.
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A tool that ends with the server: a server stopped while it makes clips
// leaves no ffmpeg running on.
class ToolProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec; PR_SET_PDEATHSIG has the kernel send the child
    // SIGTERM when its parent dies.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

// Runs ffmpeg; false with the command and what went wrong in *error.
bool runTool(const QString &program, const QStringList &args, QString *error)
{
    // Each call waits for its process to finish, so clips are made one at a time and the caller is
    // blocked meanwhile.
    ToolProcess process;
    // Keeps stderr apart from stdout so a failure message shows only what ffmpeg wrote to stderr.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    // The shown command is built after start() because it is needed only for the messages below.
    QString command = shellQuoted(program);
    for (const QString &argument : args)
        command += QLatin1Char(' ') + shellQuoted(argument);
    // Gives the program 30 s to start; a missing executable fails here with Qt's error text.
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("cannot run %1 (%2); command: %3").arg(program, process.errorString(), command);
        return false;
    }
    // Waits at most ten minutes. A timeout, a crash and a non-zero exit code all count as failure.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Stops a process that is still running after the timeout; the short wait that follows
        // lets stderr be read.
        process.kill();
        process.waitForFinished(5000);
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        *error = QStringLiteral("failed (exit %1): %2; command: %3").arg(process.exitCode()).arg(said, command);
        return false;
    }
    return true;
}

// A drawtext/textfile value inside a filter graph.
QString filterPath(const QString &path)
{
    // Escapes a path for use as an option value in an ffmpeg filter graph.
    QString escaped = path;
    // Backslashes are doubled first, so the backslashes added for ':' and the quote are not
    // doubled again; "/tmp/a:b" becomes "/tmp/a\:b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return escaped;
}

// Picks the first of these CJK font files that exists, so drawtext can draw Chinese titles.
QString cjkFont()
{
    for (const char *path : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                             "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QStringLiteral("fontfile=") + filterPath(QString::fromLatin1(path));
    }
    // With none of the files present, drawtext is given a font name to look up instead.
    return QStringLiteral("font='Noto Sans CJK SC'");
}

// Escapes <, >, & and " for text and attribute values in the generated HTML and SVG.
QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The lesson kinds lessons.json may use; load() rejects any other. Code elsewhere branches on the
// prefixes "live", "replay" and "open-" and on exact kinds.
const QStringList &DemoSchool::kinds()
{
    static const QStringList kinds{
        QStringLiteral("live"),          QStringLiteral("recorded"),    QStringLiteral("replay"),
        QStringLiteral("replay-primary"), QStringLiteral("open-live"),  QStringLiteral("open-recorded"),
        QStringLiteral("open-replay"),   QStringLiteral("primary-class"), QStringLiteral("material")};
    return kinds;
}

// The accepted state texts. A card's CSS class is state-<position in this list>, e.g. state-2 for
// "已结束".
const QStringList &DemoSchool::states()
{
    static const QStringList states{QStringLiteral("直播中"), QStringLiteral("未开始"), QStringLiteral("已结束"),
                                    QStringLiteral("可回放")};
    return states;
}

// Decides which kinds have a clip. load() asks for "seconds" only where this is not empty, and
// makeMedia() makes clips only for those kinds.
QString DemoSchool::clipFormat(const QString &kind)
{
    // H.264 and AAC in MP4 for every clip: the open-course pages play theirs
    // in the browser view, and the live lessons' default player engine (over
    // GStreamer's good and libav plugins) takes H.264 from MP4 but not from
    // FLV, whose demuxer leaves the stream for a parser those plugins lack.
    if (kind.startsWith(QLatin1String("live")) || kind == QLatin1String("recorded") || kind.startsWith(QLatin1String("replay"))
        || kind.startsWith(QLatin1String("open-")))
        return QStringLiteral("mp4");
    // primary-class and material lessons have no clip.
    return {};
}

// The label of a card's button.
QString DemoSchool::buttonText(const QString &kind)
{
    if (kind == QLatin1String("recorded") || kind == QLatin1String("open-recorded"))
        return QStringLiteral("开始学习");
    // Covers replay, replay-primary and open-replay.
    if (kind.contains(QLatin1String("replay")))
        return QStringLiteral("观看回放");
    if (kind == QLatin1String("material"))
        return QStringLiteral("下载资料");
    // live, open-live and primary-class lessons are entered as classrooms.
    return QStringLiteral("进入教室");
}

// Clears both lists first. A failed call leaves whatever was read before the fault, so the caller
// has to check the result before using the lists.
bool DemoSchool::load(const QString &dir, QString *error)
{
    // Clearing here keeps a second load() from adding to the lists of the first.
    m_courses.clear();
    m_lessons.clear();

    // Courses are read first so that each lesson can be checked against courseIds.
    Reader courses(kCourses, error);
    QJsonArray items;
    if (!courses.document(dir, QStringLiteral("courses"), &items))
        return false;
    // Course ids read so far; used to reject duplicates and to check lesson.course.
    QSet<QString> courseIds;
    for (int i = 0; i < items.size(); ++i) {
        const QString at = QStringLiteral("courses[%1]").arg(i);
        if (!items.at(i).isObject())
            return courses.fail(at, QStringLiteral("not an object"));
        const QJsonObject object = items.at(i).toObject();
        Course course;
        QString tab;
        if (!courses.text(object, at, QStringLiteral("id"), &course.id)
            || !courses.text(object, at, QStringLiteral("studentCourseId"), &course.studentCourseId)
            || !courses.text(object, at, QStringLiteral("name"), &course.name)
            || !courses.text(object, at, QStringLiteral("subject"), &course.subject)
            || !courses.text(object, at, QStringLiteral("tab"), &tab))
            return false;
        if (tab != QLatin1String("mine") && tab != QLatin1String("open"))
            return courses.fail(at + QStringLiteral(".tab"), QStringLiteral("\"%1\" is neither \"mine\" nor \"open\"").arg(tab));
        // Course ids must be unique because lessons and course() look courses up by id.
        if (courseIds.contains(course.id))
            return courses.fail(at + QStringLiteral(".id"), QStringLiteral("\"%1\" is used twice").arg(course.id));
        courseIds.insert(course.id);
        // Open courses' cards go to the page's second section in coursePage().
        course.open = tab == QLatin1String("open");
        m_courses.append(course);
    }

    // `items` is reused for the lessons array.
    Reader lessons(kLessons, error);
    if (!lessons.document(dir, QStringLiteral("lessons"), &items))
        return false;
    // One to nine digits with no leading zero, so every lesson id and replay event id fits in an
    // int (at most 999999999).
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,8}$"));
    // The cover colour goes unescaped into both ffmpeg's color source and the SVG cover, so only
    // #rrggbb is allowed.
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    // Lesson ids read so far; used to reject duplicates.
    QSet<QString> lessonIds;
    for (int i = 0; i < items.size(); ++i) {
        const QString at = QStringLiteral("lessons[%1]").arg(i);
        if (!items.at(i).isObject())
            return lessons.fail(at, QStringLiteral("not an object"));
        const QJsonObject object = items.at(i).toObject();
        Lesson lesson;
        QJsonObject cover;
        if (!lessons.text(object, at, QStringLiteral("id"), &lesson.id)
            || !lessons.text(object, at, QStringLiteral("course"), &lesson.courseId)
            || !lessons.text(object, at, QStringLiteral("kind"), &lesson.kind)
            || !lessons.text(object, at, QStringLiteral("title"), &lesson.title)
            || !lessons.text(object, at, QStringLiteral("teacher"), &lesson.teacher)
            || !lessons.text(object, at, QStringLiteral("time"), &lesson.time)
            || !lessons.text(object, at, QStringLiteral("state"), &lesson.state)
            || !lessons.object(object, at, QStringLiteral("cover"), &cover)
            || !lessons.text(cover, at + QStringLiteral(".cover"), QStringLiteral("colour"), &lesson.coverColour)
            || !lessons.text(cover, at + QStringLiteral(".cover"), QStringLiteral("label"), &lesson.coverLabel))
            return false;
        // Lesson ids travel as numbers in the client's queries.
        if (!digits.match(lesson.id).hasMatch())
            return lessons.fail(at + QStringLiteral(".id"), QStringLiteral("\"%1\" is not a lesson number").arg(lesson.id));
        // Ids are matched with lesson(), which returns the first match, so each id must be unique.
        if (lessonIds.contains(lesson.id))
            return lessons.fail(at + QStringLiteral(".id"), QStringLiteral("\"%1\" is used twice").arg(lesson.id));
        lessonIds.insert(lesson.id);
        // Every lesson must belong to a course listed in courses.json.
        if (!courseIds.contains(lesson.courseId))
            return lessons.fail(at + QStringLiteral(".course"), QStringLiteral("no course \"%1\" in %2").arg(lesson.courseId, kCourses));
        if (!kinds().contains(lesson.kind))
            return lessons.fail(at + QStringLiteral(".kind"),
                                QStringLiteral("\"%1\" is not one of %2").arg(lesson.kind, kinds().join(QStringLiteral(", "))));
        if (!states().contains(lesson.state))
            return lessons.fail(at + QStringLiteral(".state"),
                                QStringLiteral("\"%1\" is not one of %2").arg(lesson.state, states().join(QStringLiteral(", "))));
        if (!colour.match(lesson.coverColour).hasMatch())
            return lessons.fail(at + QStringLiteral(".cover.colour"), QStringLiteral("\"%1\" is not #rrggbb").arg(lesson.coverColour));
        // "seconds" is required only for kinds that have a clip; the other kinds never read it.
        if (!clipFormat(lesson.kind).isEmpty()
            && !lessons.number(object, at, QStringLiteral("seconds"), kShortestClip, kLongestClip, &lesson.seconds))
            return false;

        // Recorded lessons have an optional "next" and a required "markers" list. Each marker is
        // an answer sheet shown at a given second of the clip.
        if (lesson.kind == QLatin1String("recorded")) {
            if (!lessons.text(object, at, QStringLiteral("next"), &lesson.next, false))
                return false;
            // toArray() of a value that is not an array gives an empty list; the check on the next
            // line reports that case.
            const QJsonArray markers = object.value(QStringLiteral("markers")).toArray();
            if (!object.value(QStringLiteral("markers")).isArray())
                return lessons.fail(at + QStringLiteral(".markers"), QStringLiteral("missing or not a list"));
            for (int m = 0; m < markers.size(); ++m) {
                const QString markerAt = at + QStringLiteral(".markers[%1]").arg(m);
                // A marker that is not an object becomes an empty object, so its fault is reported
                // as a missing "at".
                const QJsonObject marker = markers.at(m).toObject();
                Event event;
                event.type = QStringLiteral("sheet");
                QJsonObject sheet;
                // The upper bound keeps every marker at least 20 s before the clip ends, e.g. at
                // most second 220 of a 240-second lesson.
                if (!lessons.number(marker, markerAt, QStringLiteral("at"), 1, lesson.seconds - 20, &event.at)
                    || !lessons.object(marker, markerAt, QStringLiteral("sheet"), &sheet)
                    || !readSheet(lessons, sheet, markerAt + QStringLiteral(".sheet"), &event.sheet))
                    return false;
                // A marker's event id is its sheet's id; here it does not have to be a number.
                event.id = event.sheet.id;
                lesson.events.append(event);
            }
        } else if (lesson.kind.startsWith(QLatin1String("replay"))) {
            // Replay kinds carry "events" of three types (sheet, red packet, praise), each with a
            // time and an id.
            const QJsonArray events = object.value(QStringLiteral("events")).toArray();
            if (!object.value(QStringLiteral("events")).isArray())
                return lessons.fail(at + QStringLiteral(".events"), QStringLiteral("missing or not a list"));
            for (int e = 0; e < events.size(); ++e) {
                const QString eventAt = at + QStringLiteral(".events[%1]").arg(e);
                const QJsonObject item = events.at(e).toObject();
                Event event;
                // The time is checked before the type, so a bad time is reported even when the
                // type is bad too.
                if (!lessons.number(item, eventAt, QStringLiteral("at"), 1, lesson.seconds - 20, &event.at)
                    || !lessons.text(item, eventAt, QStringLiteral("type"), &event.type))
                    return false;
                // A sheet event takes its id from its sheet.
                if (event.type == QLatin1String("sheet")) {
                    QJsonObject sheet;
                    if (!lessons.object(item, eventAt, QStringLiteral("sheet"), &sheet)
                        || !readSheet(lessons, sheet, eventAt + QStringLiteral(".sheet"), &event.sheet))
                        return false;
                    event.id = event.sheet.id;
                } else if (event.type == QLatin1String("redpacket")) {
                    if (!lessons.text(item, eventAt, QStringLiteral("id"), &event.id)
                        || !lessons.number(item, eventAt, QStringLiteral("points"), 1, 100, &event.points))
                        return false;
                } else if (event.type == QLatin1String("praise")) {
                    // The same five uuids that install() lists in the effects resources.
                    static const QStringList effects{QStringLiteral("praise"), QStringLiteral("awesome"),
                                                     QStringLiteral("very_impressive"), QStringLiteral("good_answer"),
                                                     QStringLiteral("send_flower")};
                    if (!lessons.text(item, eventAt, QStringLiteral("id"), &event.id)
                        || !lessons.text(item, eventAt, QStringLiteral("effect"), &event.effect))
                        return false;
                    // An effect outside the list is rejected here, before the lesson is stored.
                    if (!effects.contains(event.effect))
                        return lessons.fail(eventAt + QStringLiteral(".effect"),
                                            QStringLiteral("\"%1\" is not one of %2").arg(event.effect, effects.join(QStringLiteral(", "))));
                } else {
                    return lessons.fail(eventAt + QStringLiteral(".type"),
                                        QStringLiteral("\"%1\" is not one of sheet, redpacket, praise").arg(event.type));
                }
                // For replays every event id must be numeric, sheet ids included, because
                // timeLine() and eventReply() pass them on as the event's object id.
                if (!digits.match(event.id).hasMatch())
                    return lessons.fail(eventAt + QStringLiteral(".id"), QStringLiteral("\"%1\" is not a number").arg(event.id));
                lesson.events.append(event);
            }
        } else if (lesson.kind == QLatin1String("material")) {
            // Material lessons describe a text file that makeMedia() writes and the card offers
            // for download.
            QJsonObject material;
            if (!lessons.object(object, at, QStringLiteral("material"), &material)
                || !lessons.text(material, at + QStringLiteral(".material"), QStringLiteral("id"), &lesson.materialId)
                || !lessons.text(material, at + QStringLiteral(".material"), QStringLiteral("name"), &lesson.materialName)
                || !lessons.text(material, at + QStringLiteral(".material"), QStringLiteral("type"), &lesson.materialType)
                || !lessons.text(material, at + QStringLiteral(".material"), QStringLiteral("text"), &lesson.materialText))
                return false;
            // The client stores the file under this name in the download folder.
            if (lesson.materialName.contains(QLatin1Char('/')) || lesson.materialName.startsWith(QLatin1Char('.')))
                return lessons.fail(at + QStringLiteral(".material.name"), QStringLiteral("not a plain file name"));
        }
        // Events are kept in time order for timeLine(). std::sort is not stable, so events at the
        // same second may change places.
        std::sort(lesson.events.begin(), lesson.events.end(),
                  [](const Event &a, const Event &b) { return a.at < b.at; });
        m_lessons.append(lesson);
    }

    // A next lesson is another recorded lesson of the list.
    for (int i = 0; i < m_lessons.size(); ++i) {
        // Checked only after every lesson is read, so a next lesson may come later in the list. It
        // must be a recorded lesson other than the lesson itself.
        const QString &next = m_lessons.at(i).next;
        if (next.isEmpty())
            continue;
        const Lesson *target = lesson(next);
        // lesson() searches m_lessons, which by now holds every lesson of the file.
        if (!target || target->kind != QLatin1String("recorded") || next == m_lessons.at(i).id)
            return lessons.fail(QStringLiteral("lessons[%1].next").arg(i),
                                QStringLiteral("\"%1\" is not another recorded lesson").arg(next));
    }
    // The lessons are still checked one by one first, so a file with an empty list gets this
    // message only.
    if (m_lessons.isEmpty())
        return lessons.fail(QStringLiteral("lessons"), QStringLiteral("empty"));
    return true;
}

// Linear search by id. The pointer points into m_lessons and stays valid only while that vector is
// left unchanged.
const DemoSchool::Lesson *DemoSchool::lesson(const QString &id) const
{
    for (const Lesson &lesson : m_lessons) {
        if (lesson.id == id)
            return &lesson;
    }
    return nullptr;
}

const DemoSchool::Course *DemoSchool::course(const QString &id) const
{
    for (const Course &course : m_courses) {
        if (course.id == id)
            return &course;
    }
    return nullptr;
}

// Path relative to the cache folder, e.g. "materials/m1/notes.txt". makeMedia() writes the file
// there, and the card's download address points there.
QString DemoSchool::materialPath(const Lesson &lesson)
{
    return QStringLiteral("materials/%1/%2").arg(lesson.materialId, lesson.materialName);
}

// Returns how many lessons could not be given their clip or material file; failures of the effect
// files are only reported through `progress`. It sets clipPath and `unavailable` on the lessons,
// so it must run after load() and before install(), liveLessons() and the page builders. `ffmpeg`
// is the program to run.
int DemoSchool::makeMedia(const QString &cacheDir, const std::function<void(const QString &)> &progress,
                          const QString &ffmpeg)
{
    const QDir root(cacheDir);
    // mkpath also creates "media", where the clips go.
    root.mkpath(QStringLiteral("media/effects"));
    const QString font = cjkFont();
    int failures = 0;

    // The praise effects' picture and sound.
    m_effectPicture = QStringLiteral("media/effects/praise.gif");
    m_effectSound = QStringLiteral("media/effects/praise.wav");
    QString effectError;
    // Made only when the file is missing or empty (a missing file's size is 0). -y lets ffmpeg
    // overwrite an empty leftover.
    if (QFileInfo(root.filePath(m_effectPicture)).size() == 0
        && !runTool(ffmpeg,
                    {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=96x96:rate=5:duration=1"), root.filePath(m_effectPicture)},
                    &effectError))
        progress(QStringLiteral("effect picture: ") + effectError);
    if (QFileInfo(root.filePath(m_effectSound)).size() == 0
        && !runTool(ffmpeg,
                    {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=880:duration=0.5"), root.filePath(m_effectSound)},
                    &effectError))
        progress(QStringLiteral("effect sound: ") + effectError);

    // Counts the clip lessons for the "[done/total]" progress prefix.
    int total = 0;
    for (const Lesson &lesson : m_lessons)
        total += clipFormat(lesson.kind).isEmpty() ? 0 : 1;
    int done = 0;
    for (Lesson &lesson : m_lessons) {
        // A material file is written on every run. QSaveFile writes to a temporary file and
        // commit() renames it into place, so a failed write leaves any earlier file untouched.
        if (lesson.kind == QLatin1String("material")) {
            // The folder is created after QSaveFile is constructed but before open(), which needs
            // the folder to exist.
            QSaveFile file(root.filePath(materialPath(lesson)));
            root.mkpath(QFileInfo(materialPath(lesson)).path());
            // A failed write marks the lesson unavailable, so its card is disabled and it counts
            // as a failure.
            if (!file.open(QIODevice::WriteOnly) || file.write(lesson.materialText.toUtf8()) < 0 || !file.commit()) {
                lesson.unavailable = QStringLiteral("cannot write %1: %2").arg(root.filePath(materialPath(lesson)), file.errorString());
                progress(lesson.title + QStringLiteral(": ") + lesson.unavailable);
                ++failures;
            }
            continue;
        }
        // Kinds without a clip are skipped here and keep an empty clipPath.
        const QString format = clipFormat(lesson.kind);
        if (format.isEmpty())
            continue;
        // Counts clips that are already made too, so the numbers in the progress text run 1 to
        // total.
        ++done;
        // The clip's name follows everything drawn into it, so a changed
        // lesson gets a new clip and an unchanged one is made only once.
        const QByteArray recipe = kClipRecipe + '\n' + lesson.title.toUtf8() + '\n' + lesson.teacher.toUtf8() + '\n'
                                  + lesson.coverColour.toUtf8() + '\n' + QByteArray::number(lesson.seconds) + '\n'
                                  + format.toUtf8();
        // The first ten hex digits of the recipe's SHA-1 go into the name, giving e.g.
        // "media/1001-<10 hex>.mp4".
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(recipe, QCryptographicHash::Sha1).toHex().left(10));
        // clipPath is set even if making the clip fails below; in that case `unavailable` is what
        // marks the lesson.
        lesson.clipPath = QStringLiteral("media/%1-%2.%3").arg(lesson.id, hash, format);
        const QString what = QStringLiteral("[%1/%2] %3 (%4 s, %5)").arg(done).arg(total).arg(lesson.title).arg(lesson.seconds).arg(format);
        // A non-empty file under this name is taken as a finished clip made by an earlier run.
        if (QFileInfo(root.filePath(lesson.clipPath)).size() > 0) {
            progress(what + QStringLiteral(": ready"));
            continue;
        }
        progress(what + QStringLiteral(": making..."));
        // The title and the "teacher · label" line reach drawtext through text files, so they need
        // no escaping inside the filter graph. A failed write of these files is not checked here;
        // ffmpeg then reports the missing file.
        const QString textFile = root.filePath(QStringLiteral("media/%1-%2.txt").arg(lesson.id, hash));
        QSaveFile text(textFile);
        if (text.open(QIODevice::WriteOnly)) {
            text.write(lesson.title.toUtf8());
            text.commit();
        }
        // The teacher line also carries the cover label, e.g. "王老师 · 数学".
        const QString teacherFile = root.filePath(QStringLiteral("media/%1-%2.teacher.txt").arg(lesson.id, hash));
        QSaveFile teacher(teacherFile);
        if (teacher.open(QIODevice::WriteOnly)) {
            teacher.write(QStringLiteral("%1 · %2").arg(lesson.teacher, lesson.coverLabel).toUtf8());
            teacher.commit();
        }
        // One duration for both sources, so the picture and the tone end together.
        const QString seconds = QString::number(lesson.seconds);
        // A coloured picture with the title, the teacher, a running clock and
        // blocks that cross the picture along its top and its bottom (the top
        // one stays in sight above a dialog in the middle); a tone that beeps
        // every second. The blocks are overlaid: overlay places its input anew
        // for every picture, where drawbox keeps the place of the first.
        const QString filter =
            QStringLiteral("split[picture][piece];[piece]crop=64:40:0:0,drawbox=x=0:y=0:w=64:h=40:color=white@0.85:t=fill,"
                           "split[low][high];[picture][low]overlay=x='mod(t*80\\,W-64)':y=H-72[moved];"
                           "[moved][high]overlay=x='W-64-mod(t*80\\,W-64)':y=12,"
                           "drawtext=%1:textfile=%2:fontcolor=white:fontsize=34:x=(w-text_w)/2:y=h/4,"
                           "drawtext=%1:textfile=%3:fontcolor=white@0.85:fontsize=22:x=(w-text_w)/2:y=h/4+52,"
                           "drawtext=%1:text='%{pts\\:hms}':fontcolor=yellow:fontsize=40:x=(w-text_w)/2:y=h/2+10")
                .arg(font, filterPath(textFile), filterPath(teacherFile));
        // Two lavfi inputs: a colour picture in the cover colour and a beeping tone. The tone's
        // pitch is 330 + 20 × (done % 8) Hz, so the first clip beeps at 350 Hz, the eighth at 330
        // Hz and the ninth at 350 Hz again.
        QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("color=c=%1:s=%2:r=%3:d=%4").arg(lesson.coverColour, kClipSize).arg(kClipRate).arg(seconds),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=%1:beep_factor=4:sample_rate=44100:duration=%2")
                             .arg(330 + 20 * (done % 8))
                             .arg(seconds),
                         QStringLiteral("-vf"), filter, QStringLiteral("-af"), QStringLiteral("volume=0.25")};
        // libx264 at the fastest preset, with a keyframe every kClipRate frames (one per second).
        // yuv420p is used for player compatibility, with 64 kbit/s AAC sound. +faststart puts the
        // index at the front of the file so playback over HTTP can start before the whole file is
        // downloaded.
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-g") << QString::number(kClipRate)
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k")
             << QStringLiteral("-movflags") << QStringLiteral("+faststart");
        // Made under a temporary name: a run that broke off leaves no half clip.
        // The process id keeps two servers sharing a cache from writing one file.
        const QString partial = root.filePath(lesson.clipPath + QStringLiteral(".part%1.").arg(QCoreApplication::applicationPid()) + format);
        // The partial name still ends in the format, e.g. "….mp4.part4242.mp4", so ffmpeg picks
        // the MP4 muxer from it.
        args << partial;
        QString error;
        const QString clip = root.filePath(lesson.clipPath);
        // A move never replaces a file: a clip already in place was made
        // meanwhile by another server sharing the cache.
        const bool made = runTool(ffmpeg, args, &error) && (QFile::rename(partial, clip) || QFileInfo(clip).size() > 0);
        // After a successful rename the part file is gone already; otherwise this removes what the
        // failed run left behind.
        QFile::remove(partial);
        // A lesson without its clip gets its card disabled with the reason, and its record reports
        // it as missing.
        if (!made) {
            // An empty error means ffmpeg succeeded, the rename failed and no clip is in place.
            if (error.isEmpty())
                error = QStringLiteral("cannot move %1 into place").arg(partial);
            lesson.unavailable = QStringLiteral("clip not made: ") + error;
            progress(what + QStringLiteral(": ") + lesson.unavailable);
            ++failures;
            continue;
        }
        progress(what + QStringLiteral(": done"));
    }
    return failures;
}

// The live lessons that got their clip, in list order, in the form DemoLive::install() takes.
// primaryClass keeps its default of false.
QVector<DemoLiveLesson> DemoSchool::liveLessons() const
{
    QVector<DemoLiveLesson> live;
    for (const Lesson &lesson : m_lessons) {
        // Skips lessons whose clip failed, so DemoLive never serves a lesson that has no clip.
        if (!lesson.kind.startsWith(QLatin1String("live")) || !lesson.unavailable.isEmpty())
            continue;
        DemoLiveLesson entry;
        entry.lessonId = lesson.id;
        entry.title = lesson.title;
        entry.teacher = lesson.teacher;
        entry.clipPath = lesson.clipPath;
        live.append(entry);
    }
    return live;
}

// Every live lesson's length, including lessons whose clip failed, for DemoLive::loadScript() to
// check that no script event comes after its clip ends.
QVector<DemoLiveClip> DemoSchool::liveClips() const
{
    QVector<DemoLiveClip> clips;
    for (const Lesson &lesson : m_lessons) {
        // seconds here is the value load() checked (180 to 300).
        if (lesson.kind.startsWith(QLatin1String("live")))
            clips.append({lesson.id, lesson.seconds});
    }
    return clips;
}

// The messages a card's button sends to the client, in order. An empty list makes coursePage()
// show the lesson as not served.
QStringList DemoSchool::pageMessages(const Lesson &lesson) const
{
    const Course *course = this->course(lesson.courseId);
    // load() has checked that the course exists; the empty fallback only guards the pointer.
    const QString courseId = course ? course->studentCourseId : QString();
    // Builds e.g. {"oper":"torecord","lesson_id":"1001","student_course_id":"…","teach_type":"1"},
    // leaving out teach_type when it is empty.
    auto open = [&](const QString &oper, const QString &teachType) {
        QJsonObject message{{QStringLiteral("oper"), oper},
                            {QStringLiteral("lesson_id"), lesson.id},
                            {QStringLiteral("student_course_id"), courseId}};
        if (!teachType.isEmpty())
            message.insert(QStringLiteral("teach_type"), teachType);
        return compact(message);
    };
    const QString &kind = lesson.kind;
    // Live lessons use DemoLive's message so the card and the live side agree on its fields.
    if (kind.startsWith(QLatin1String("live"))) {
        DemoLiveLesson live;
        live.lessonId = lesson.id;
        live.title = lesson.title;
        live.teacher = lesson.teacher;
        live.clipPath = lesson.clipPath;
        const QJsonObject message = DemoLive::pageMessage(live);
        // An empty message from DemoLive becomes no message at all.
        return message.isEmpty() ? QStringList() : QStringList{compact(message)};
    }
    if (kind == QLatin1String("recorded"))
        return {open(QStringLiteral("torecord"), QStringLiteral("1"))};
    if (kind == QLatin1String("replay"))
        return {open(QStringLiteral("toreplay"), QStringLiteral("1"))};
    if (kind == QLatin1String("replay-primary"))
        return {open(QStringLiteral("toreplay"), QStringLiteral("2"))};
    if (kind == QLatin1String("open-live"))
        return {open(QStringLiteral("topublive"), QString())};
    if (kind == QLatin1String("open-recorded"))
        return {open(QStringLiteral("topubrecord"), QString())};
    if (kind == QLatin1String("open-replay"))
        return {open(QStringLiteral("topubreplay"), QString())};
    if (kind == QLatin1String("primary-class")) {
        // The classroom link first, then the lesson: a primary class's live
        // lesson starts the classroom program.
        return {compact({{QStringLiteral("oper"), QStringLiteral("open-primary-class")}, {QStringLiteral("data"), lesson.id}}),
                open(QStringLiteral("tolive"), QStringLiteral("2"))};
    }
    // The download address keeps the placeholder "%DEMO_BASE%", which install() replaces with the
    // server's base URL. The path is percent-encoded except for its slashes.
    if (kind == QLatin1String("material")) {
        return {compact({{QStringLiteral("oper"), QStringLiteral("download-file")},
                         {QStringLiteral("id"), lesson.materialId},
                         {QStringLiteral("lesson_id"), lesson.id},
                         {QStringLiteral("name"), lesson.materialName},
                         {QStringLiteral("download_url"), QStringLiteral("%DEMO_BASE%/") + QString::fromUtf8(QUrl::toPercentEncoding(materialPath(lesson), "/"))},
                         {QStringLiteral("course_id"), courseId},
                         {QStringLiteral("download-type"), lesson.materialType}})};
    }
    return {};
}

// A 320×180 SVG cover: a gradient from the lesson's colour to the same colour at 72 % opacity,
// with the subject above the label.
QByteArray DemoSchool::coverPicture(const Lesson &lesson) const
{
    // A cover in the lesson's colour with its label, a pattern and the subject.
    const Course *course = this->course(lesson.courseId);
    // The colour needs no escaping because load() allowed only #rrggbb.
    const QString subject = course ? course->subject : QString();
    const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"180\" viewBox=\"0 0 320 180\">"
        "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%1\" stop-opacity=\"0.72\"/></linearGradient></defs>"
        "<rect width=\"320\" height=\"180\" rx=\"10\" fill=\"url(#g)\"/>"
        "<circle cx=\"270\" cy=\"40\" r=\"70\" fill=\"#ffffff\" fill-opacity=\"0.14\"/>"
        "<circle cx=\"40\" cy=\"170\" r=\"50\" fill=\"#ffffff\" fill-opacity=\"0.10\"/>"
        "<text x=\"20\" y=\"44\" font-family=\"Noto Sans CJK SC, sans-serif\" font-size=\"18\" fill=\"#ffffff\" fill-opacity=\"0.9\">%2</text>"
        "<text x=\"20\" y=\"108\" font-family=\"Noto Sans CJK SC, sans-serif\" font-size=\"34\" font-weight=\"bold\" fill=\"#ffffff\">%3</text>"
        "</svg>")
                            .arg(lesson.coverColour, htmlEscaped(subject), htmlEscaped(lesson.coverLabel));
    return svg.toUtf8();
}

// Builds one card per lesson, puts cards of "mine" courses in cards[0] and open courses in
// cards[1], and fills them into the compiled-in page at %MINE% and %OPEN%. If that page resource
// cannot be opened, the result is an empty QByteArray.
QByteArray DemoSchool::coursePage() const
{
    QString cards[2];
    for (const Lesson &lesson : m_lessons) {
        const Course *course = this->course(lesson.courseId);
        const bool open = course && course->open;
        const QStringList messages = pageMessages(lesson);
        // A card is disabled when makeMedia() gave a reason or when no page message exists for its
        // kind.
        QString unavailable = lesson.unavailable;
        if (unavailable.isEmpty() && messages.isEmpty())
            unavailable = QStringLiteral("this lesson is not served yet");
        // Multi-argument arg() fills %1 to %8 everywhere they appear (%3 and %4 twice each). The
        // two single arg() calls that follow each take the lowest number left, %9 and then %10.
        QString card = QStringLiteral(
                           "<div class=\"card%1\" data-kind=\"%2\" data-lesson=\"%3\">"
                           "<img class=\"cover\" src=\"/demo/cover/%3.svg\" alt=\"%4\">"
                           "<div class=\"body\"><div class=\"title\">%5</div>"
                           "<div class=\"meta\"><span class=\"teacher\">%6</span><span class=\"time\">%7</span></div>"
                           "<div class=\"meta\"><span class=\"course\">%8</span><span class=\"kind\">%4</span>"
                           "<span class=\"state state-%9\">%10</span></div>")
                           .arg(unavailable.isEmpty() ? QString() : QStringLiteral(" unavailable"), lesson.kind, lesson.id,
                                htmlEscaped(lesson.coverLabel), htmlEscaped(lesson.title), htmlEscaped(lesson.teacher),
                                htmlEscaped(lesson.time), htmlEscaped(course ? course->name : QString()))
                           .arg(states().indexOf(lesson.state))
                           .arg(htmlEscaped(lesson.state));
        // An enabled card's button carries its messages. A disabled one shows the reason as its
        // tooltip.
        if (unavailable.isEmpty()) {
            QJsonArray list;
            for (const QString &message : messages)
                list.append(message);
            // data-messages holds a JSON array of the message strings, HTML-escaped so it fits in
            // the attribute, e.g. ["{\"oper\":\"torecord\",…}"].
            card += QStringLiteral("<button class=\"go\" data-messages=\"%1\"").arg(htmlEscaped(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
            // Material cards also carry the file's details in data-material.
            if (lesson.kind == QLatin1String("material")) {
                card += QStringLiteral(" data-material=\"%1\"")
                            .arg(htmlEscaped(compact({{QStringLiteral("id"), lesson.materialId},
                                                      {QStringLiteral("name"), lesson.materialName},
                                                      {QStringLiteral("lesson_id"), lesson.id},
                                                      {QStringLiteral("course_id"), course ? course->studentCourseId : QString()},
                                                      {QStringLiteral("download-type"), lesson.materialType}})));
            }
            card += QStringLiteral(">%1</button>").arg(buttonText(lesson.kind));
        } else {
            card += QStringLiteral("<button class=\"go\" disabled title=\"%1\">暂不可用</button>").arg(htmlEscaped(unavailable));
        }
        card += QStringLiteral("</div></div>\n");
        // Open courses' cards go to the second section.
        cards[open ? 1 : 0] += card;
    }

    QFile page(QStringLiteral(":/pages/democourses.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QString html = QString::fromUtf8(page.readAll());
    html.replace(QStringLiteral("%MINE%"), cards[0]);
    html.replace(QStringLiteral("%OPEN%"), cards[1]);
    return html.toUtf8();
}

// Builds a non-live lesson's record. Replay kinds start from SchoolReplayLesson's record, with
// teach type "2" for replay-primary and "1" otherwise, and add the teacher. Other kinds start from
// SchoolRecordedLesson's record, and open- kinds add course_mode 4. After that come the names, the
// next lesson, and one HD MP4 stream pointing at the lesson's clip.
QJsonObject DemoSchool::lessonData(const QString &baseUrl, const Lesson &lesson) const
{
    const Course *course = this->course(lesson.courseId);
    const QString courseId = course ? course->studentCourseId : QString();
    const QString seconds = QString::number(lesson.seconds);
    QJsonObject data;
    // replay and replay-primary both start with "replay".
    if (lesson.kind.startsWith(QLatin1String("replay"))) {
        SchoolReplayLesson::Options options;
        options.teachType = lesson.kind == QLatin1String("replay-primary") ? QStringLiteral("2") : QStringLiteral("1");
        data = SchoolReplayLesson::lessonData(baseUrl, lesson.id, courseId, options);
        data.insert(QStringLiteral("lesson_major_teacher_info"),
                    QJsonObject{{QStringLiteral("teacher_id"), QStringLiteral("t-") + lesson.id},
                                {QStringLiteral("teacher_name"), lesson.teacher}});
    } else {
        data = SchoolRecordedLesson::lessonData(baseUrl, lesson.id, courseId);
        // open-live, open-recorded and open-replay.
        if (lesson.kind.startsWith(QLatin1String("open-")))
            data.insert(QStringLiteral("course_mode"), 4);
    }
    data.insert(QStringLiteral("lesson_name_custom_show"), lesson.title);
    data.insert(QStringLiteral("lesson_name"), lesson.title);
    data.insert(QStringLiteral("course_name"), course ? course->name : QString());
    data.insert(QStringLiteral("next_lesson_id"), lesson.next);
    const QJsonObject stream{{QStringLiteral("play_url"), SchoolRecordedLesson::url(baseUrl, lesson.clipPath)},
                             {QStringLiteral("definition"), QStringLiteral("HD")},
                             {QStringLiteral("duration"), seconds},
                             {QStringLiteral("format"), QStringLiteral("mp4")}};
    const QJsonObject info{{QStringLiteral("video_id"), QStringLiteral("v-") + lesson.id},
                           {QStringLiteral("teaching_stage"), QStringLiteral("major_first")},
                           {QStringLiteral("duration"), seconds},
                           {QStringLiteral("play_url"), QJsonObject{{QStringLiteral("mp4"), QJsonArray{stream}}}}};
    // Other video_data keys are kept; only play_info is replaced.
    QJsonObject video = data.value(QStringLiteral("video_data")).toObject();
    video.insert(QStringLiteral("play_info"), QJsonArray{info});
    data.insert(QStringLiteral("video_data"), video);
    return data;
}

// The replay timeline: type 1 for a red packet, 2 for a sheet and 4 for the remaining type
// (praise), with the time in milliseconds. An event at second 95 gives "95000".
QJsonArray DemoSchool::timeLine(const Lesson &lesson) const
{
    QJsonArray items;
    for (const Event &event : lesson.events) {
        // Praise is the only type load() lets through besides the two tested here.
        const int type = event.type == QLatin1String("redpacket") ? 1 : event.type == QLatin1String("sheet") ? 2 : 4;
        items.append(SchoolReplayRoutes::item(type, QString::number(event.at * 1000), event.id));
    }
    return items;
}

// The details of one event, found by its id, but only when the requested type number matches the
// event's type (numbered as in timeLine()). With no such event the reply is status_code 404 with
// "没有数据" in the body.
QJsonObject DemoSchool::eventReply(const QString &baseUrl, const Lesson &lesson, int eventType,
                                   const QString &objectId) const
{
    for (const Event &event : lesson.events) {
        if (event.id != objectId)
            continue;
        // An event whose id matches but whose type differs is passed over, and the loop goes on.
        if (eventType == 1 && event.type == QLatin1String("redpacket")) {
            return okBody(QJsonObject{{QStringLiteral("red_packet_id"), event.id},
                                      {QStringLiteral("teacher_name"), lesson.teacher},
                                      {QStringLiteral("teacher_avatar"), QString()}});
        }
        // A sheet's reply gives each option its letter and marks the right ones. Its answer time
        // is 60 s and its time in the clip is given in milliseconds.
        if (eventType == 2 && event.type == QLatin1String("sheet")) {
            QJsonArray options;
            // Options ["1/2","2/3","3/4"] with right ["2/3"] give A "0", B "1", C "0".
            for (int i = 0; i < event.sheet.options.size(); ++i) {
                const QString &option = event.sheet.options.at(i);
                options.append(QJsonObject{{QStringLiteral("value"), letter(i)},
                                           {QStringLiteral("name"), option},
                                           {QStringLiteral("is_answer"), event.sheet.right.contains(option)
                                                                             ? QStringLiteral("1")
                                                                             : QStringLiteral("0")}});
            }
            return okBody(QJsonObject{{QStringLiteral("id"), event.id},
                                      {QStringLiteral("answer_sheet_id"), event.id},
                                      {QStringLiteral("lesson_id"), lesson.id},
                                      {QStringLiteral("question_title"), event.sheet.question},
                                      {QStringLiteral("question_body"), event.sheet.question},
                                      {QStringLiteral("question_type"), event.sheet.multiple ? QStringLiteral("2") : QStringLiteral("1")},
                                      {QStringLiteral("answer_time"), QStringLiteral("60")},
                                      {QStringLiteral("video_millisecond"), QString::number(event.at * 1000)},
                                      {QStringLiteral("is_answered"), QStringLiteral("0")},
                                      {QStringLiteral("options"), options}});
        }
        // A praise event gets SchoolReplayRoutes' effect body with the shared effect picture and
        // sound, addressed to kPupilId.
        if (eventType == 4 && event.type == QLatin1String("praise")) {
            QJsonObject body = SchoolReplayRoutes::effectBody(event.effect,
                                                              SchoolRecordedLesson::url(baseUrl, m_effectPicture),
                                                              SchoolRecordedLesson::url(baseUrl, m_effectSound), kPupilId);
            return body;
        }
    }
    // The missing case uses the same envelope with a 404 status_code in the body.
    return QJsonObject{{QStringLiteral("status_code"), 404}, {QStringLiteral("message"), QStringLiteral("没有数据")}};
}

// Judges an answer against the lesson's sheet of the same id and always replies status 200 with
// is_answered "0". The reply gives 3 points only for a right answer.
QJsonObject DemoSchool::answerReply(const SchoolRequest &request) const
{
    // As the school judges an answer: right when the chosen letters are
    // exactly the right options; 3 points for a right answer.
    const QJsonObject body = request.bodyJson();
    const Lesson *lesson = lessonOf(request);
    // toVariant() lets the sheet id come as a JSON number or as a string.
    const QString sheetId = body.value(QStringLiteral("answer_sheet_id")).toVariant().toString();
    QStringList chosen;
    // "answer" is JSON text holding an array of letters, e.g. "[\"C\",\"A\"]". Text that does not
    // parse gives an empty array, which never counts as right.
    const QJsonArray answer = QJsonDocument::fromJson(body.value(QStringLiteral("answer")).toString().toUtf8()).array();
    for (const QJsonValue &value : answer)
        chosen << value.toString();
    // Both sides are sorted, so the order of the chosen letters does not matter.
    chosen.sort();
    bool right = false;
    if (lesson) {
        for (const Event &event : lesson->events) {
            if (event.type != QLatin1String("sheet") || event.id != sheetId)
                continue;
            QStringList rightLetters;
            for (const QString &option : event.sheet.right)
                rightLetters << letter(int(event.sheet.options.indexOf(option)));
            rightLetters.sort();
            // With right options at positions 0 and 2 (letters A and C), the choice ["C","A"]
            // sorts to A, C and is right; ["A"] is not.
            right = !chosen.isEmpty() && chosen == rightLetters;
        }
    }
    // The points, like the other values, are sent as text.
    return okBody(QJsonObject{{QStringLiteral("is_answered"), QStringLiteral("0")},
                              {QStringLiteral("is_right"), right ? QStringLiteral("1") : QStringLiteral("0")},
                              {QStringLiteral("integral_num"), right ? QStringLiteral("3") : QStringLiteral("0")}});
}

// The lesson a request names: "lesson_id" from the query string first, otherwise from the JSON
// body. Null when neither gives an id or no lesson has it.
const DemoSchool::Lesson *DemoSchool::lessonOf(const SchoolRequest &request) const
{
    // FullyDecoded turns percent-escapes back into characters before the lookup.
    QString id = request.urlQuery().queryItemValue(QStringLiteral("lesson_id"), QUrl::FullyDecoded);
    if (id.isEmpty())
        id = request.bodyJson().value(QStringLiteral("lesson_id")).toVariant().toString();
    return id.isEmpty() ? nullptr : lesson(id);
}

// Fills the compiled-in open-course page with the lesson's escaped texts. If the page resource
// cannot be opened, the result is empty.
QByteArray DemoSchool::openCoursePage(const Lesson &lesson) const
{
    QFile page(QStringLiteral(":/pages/demoopencourse.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QString html = QString::fromUtf8(page.readAll());
    html.replace(QStringLiteral("%TITLE%"), htmlEscaped(lesson.title));
    html.replace(QStringLiteral("%TEACHER%"), htmlEscaped(lesson.teacher));
    html.replace(QStringLiteral("%LABEL%"), htmlEscaped(lesson.coverLabel));
    // The clip goes in as an address from the server root, e.g. "/media/1001-<hash>.mp4".
    html.replace(QStringLiteral("%CLIP%"), htmlEscaped(QLatin1Char('/') + lesson.clipPath));
    return html.toUtf8();
}

// Lists the recorded lessons of the current lesson's course in file order and marks the current
// one with class "now".
QByteArray DemoSchool::lessonListPage(const Lesson &current) const
{
    QString items;
    for (const Lesson &lesson : m_lessons) {
        // Only recorded lessons of the same course are listed, so the list is empty when `current`
        // is of another kind.
        if (lesson.courseId != current.courseId || lesson.kind != QLatin1String("recorded"))
            continue;
        items += QStringLiteral("<li%1>%2</li>")
                     .arg(lesson.id == current.id ? QStringLiteral(" class=\"now\"") : QString(), htmlEscaped(lesson.title));
    }
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>lesson list</title>"
                          "<style>body{margin:0;background:#0a0f2b;color:#fff;font:14px 'Noto Sans CJK SC',sans-serif}"
                          "h3{margin:16px}li{list-style:none;margin:8px 16px;padding:10px;background:#1b2150;border-radius:6px}"
                          "li.now{background:#08bc95}</style>"
                          "<script src=\"/pages/school.js?page=lesson-list\"></script>"
                          "</head><body><h3>课次列表</h3><ul>%1</ul></body></html>")
        .arg(items)
        .toUtf8();
}

namespace {

// A GET route answered by `handler`. The cover route sets `prefix` so that /demo/cover/<id>.svg is
// taken by one route.
SchoolRoute page(const QString &path, bool prefix, SchoolRouteHandler handler)
{
    SchoolRoute route = SchoolRoute::custom(path, std::move(handler));
    route.method = "GET";
    route.prefix = prefix;
    return route;
}

// The last non-empty path segment: "/demo/cover/1001.svg" and "/demo/cover/1001.svg/" both give
// "1001.svg".
QString lastSegment(const QString &path)
{
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

} // namespace

// Must run after load() and makeMedia(): the course page, the clip addresses and the effect paths
// are read from what those set. The handlers capture `this`, so this object has to outlive the
// server's use of them.
void DemoSchool::install(SchoolServer &server) const
{
    const QString baseUrl = server.baseUrl();
    // `reply` for the requests of a lesson that `find` names; every other one
    // goes to the route the server had for it before (the live side's, or the
    // defaults).
    using LessonReply = std::function<SchoolReply(const Lesson &, const SchoolRequest &)>;
    using LessonFinder = std::function<const Lesson *(const SchoolRequest &)>;
    // Wraps a lesson reply so that a request with no lesson gets std::nullopt instead of a reply.
    const auto forLesson = [](LessonFinder find, LessonReply reply) {
        // `find` and `reply` are moved into the handler, so each route keeps its own copy.
        return [find = std::move(find), reply = std::move(reply)](const SchoolRequest &request) -> std::optional<SchoolReply> {
            const Lesson *lesson = find(request);
            if (!lesson)
                return std::nullopt;
            return reply(*lesson, request);
        };
    };
    // The lesson a request names; the live lessons' requests belong to the live side.
    const LessonFinder owned = [this](const SchoolRequest &request) -> const Lesson * {
        const Lesson *lesson = lessonOf(request);
        return lesson && !lesson->kind.startsWith(QLatin1String("live")) ? lesson : nullptr;
    };
    // The lesson a page's address ends with.
    const LessonFinder listed = [this](const SchoolRequest &request) { return lesson(lastSegment(request.path)); };

    // The course page, its covers.
    const QByteArray course = coursePage();
    // The course page is built once, here. Changes to the lessons after install() do not show on
    // it.
    QByteArray withBase = course;
    // Fills the material download addresses, which need the server's base URL.
    withBase.replace("%DEMO_BASE%", baseUrl.toUtf8());
    // The course list answers every request with the same page.
    server.setRoute(page(SchoolCoursePages::kCourseList, false, [withBase](const SchoolRequest &) {
        return SchoolReply::text(withBase, "text/html; charset=utf-8");
    }));
    // Covers are served for any lesson id, live lessons included.
    server.setRoute(page(QStringLiteral("/demo/cover/"), true, [this](const SchoolRequest &request) {
        // "/demo/cover/1001.svg" gives "1001"; an unknown id gets a 404 JSON reply.
        const Lesson *lesson = this->lesson(lastSegment(request.path).section(QLatin1Char('.'), 0, 0));
        if (!lesson)
            return SchoolReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("no such cover")}}, 404);
        SchoolReply reply = SchoolReply::text(coverPicture(*lesson), "image/svg+xml");
        return reply;
    }));

    // The "APP下载" pop-up: the picture of the app's code, a compiled-in page file
    // (pages/drawappdownload.py draws it).
    server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("getAppImg")),
                                      okBody(QJsonObject{{QStringLiteral("value"), baseUrl + kAppPicture}})));

    // The lessons' records and what a lesson asks while it plays.
    server.setRouteOver({}, SchoolConf::path(QStringLiteral("LessonInfo")), false,
                        forLesson(owned, [this, baseUrl](const Lesson &lesson, const SchoolRequest &) {
        // A lesson whose clip or file failed is reported as not existing, with status_code 404 in
        // the body.
        if (!lesson.unavailable.isEmpty())
            return SchoolReply::json(QJsonObject{{QStringLiteral("status_code"), 404}, {QStringLiteral("message"), QStringLiteral("课程不存在")}});
        // The record is built anew for each request from the lesson as it stands.
        return SchoolReply::json(SchoolRecordedLesson::lessonInfoBody(lessonData(baseUrl, lesson)));
    }));
    server.setRouteOver({}, SchoolReplayRoutes::timeLinePath(), false,
                        forLesson(owned, [this](const Lesson &lesson, const SchoolRequest &) {
        return SchoolReply::json(SchoolReplayRoutes::timeLineBody(timeLine(lesson)));
    }));
    server.setRouteOver({}, SchoolReplayRoutes::eventDataPath(), false,
                        forLesson(owned, [this, baseUrl](const Lesson &lesson, const SchoolRequest &request) {
        // A missing or non-numeric event_type becomes 0, which matches no event, so the reply is
        // the 404 body.
        const QUrlQuery query = request.urlQuery();
        // The event's object id is compared as text with the ids from lessons.json.
        return SchoolReply::json(eventReply(baseUrl, lesson, query.queryItemValue(QStringLiteral("event_type")).toInt(),
                                            query.queryItemValue(QStringLiteral("event_object_id"))));
    }));
    // The live address and the replay address for answer sheets get the same judgement for
    // non-live lessons.
    for (const char *key : {"AnswerSheet", "ReplayAnswerSheet"}) {
        server.setRouteOver({}, SchoolConf::path(QLatin1String(key)), false,
                            forLesson(owned, [this](const Lesson &, const SchoolRequest &request) {
            return SchoolReply::json(answerReply(request));
        }));
    }
    server.setRouteOver({}, SchoolConf::path(QStringLiteral("RecOpenRedPacket")), false,
                        forLesson(owned, [](const Lesson &lesson, const SchoolRequest &request) {
        // toVariant() accepts the packet id as a JSON number or a string.
        const QString packet = request.bodyJson().value(QStringLiteral("red_packet_id")).toVariant().toString();
        // An unknown packet still gets a success reply, with 0 points.
        int points = 0;
        // Points of the last red packet with that id, if several share it.
        for (const Event &event : lesson.events) {
            if (event.type == QLatin1String("redpacket") && event.id == packet)
                points = event.points;
        }
        return SchoolReply::json(okBody(QJsonObject{{QStringLiteral("packet_type"), QStringLiteral("1")},
                                                    {QStringLiteral("num"), QString::number(points)}}));
    }));
    server.setRouteOver({}, SchoolConf::path(QStringLiteral("FinishWatch")), false,
                        forLesson(owned, [](const Lesson &lesson, const SchoolRequest &) {
        // next_lesson_id is empty when the lesson names no next lesson.
        return SchoolReply::json(okBody(QJsonObject{{QStringLiteral("next_lesson_id"), lesson.next}}));
    }));
    server.setRouteOver({}, SchoolConf::path(QStringLiteral("checkIsShowComment")), false,
                        forLesson(owned, [](const Lesson &, const SchoolRequest &) {
        // "is_show" "0" for every owned lesson.
        return SchoolReply::json(okBody(QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}));
    }));

    // The lesson list beside a recorded lesson, and the open-course pages.
    const QString lessonList = SchoolConf::json(baseUrl).value(QStringLiteral("LessonList")).toString();
    // The lesson list's address comes from the client configuration; with prefix matching, the
    // lesson id is the last segment of the path.
    server.setRouteOver("GET", lessonList, true, forLesson(listed, [this](const Lesson &lesson, const SchoolRequest &) {
        return SchoolReply::text(lessonListPage(lesson), "text/html; charset=utf-8");
    }));
    for (const char *key : {"PubLive", "PubReplay", "PubRecord"}) {
        // The three open-course page addresses, each matched as a prefix, with the lesson id as
        // the last segment.
        const QString path = SchoolConf::json(baseUrl).value(QLatin1String(key)).toString();
        server.setRouteOver("GET", path, true, forLesson(listed, [this](const Lesson &lesson, const SchoolRequest &) {
            // Kinds without a clip (and lessons makeMedia() has not handled) get a 404 page.
            if (lesson.clipPath.isEmpty())
                return SchoolReply::text("<html><body>课程不存在</body></html>", "text/html; charset=utf-8", 404);
            return SchoolReply::text(openCoursePage(lesson), "text/html; charset=utf-8");
        }));
    }

    // Shared by every lesson: the chat page beside a replay and the effect
    // resources. The live side's own versions stay when it has them.
    const QString forum = SchoolConf::json(baseUrl).value(QStringLiteral("Forum")).toString();
    // Whether the server already has a forum page or its own effects list; either one found is
    // kept instead of this file's version.
    bool haveForum = false;
    bool haveEffects = false;
    const QString effects = SchoolConf::path(QStringLiteral("Effects"));
    QByteArray defaultEffects;
    // The default effects body, used to tell a default effects route from one set up by someone
    // else.
    for (const SchoolRoute &route : SchoolConf::defaultRoutes()) {
        if (route.path == effects)
            defaultEffects = route.reply.body;
    }
    // Scans the routes as they stand now, so only routes set before install() count.
    for (const SchoolRoute &route : server.routes()) {
        haveForum = haveForum || route.path == forum;
        // A default effects route is still replaced: it counts only when it has a handler or a
        // body other than the default one.
        haveEffects = haveEffects || (route.path == effects && (route.handler || route.reply.body != defaultEffects));
    }
    // The chat page is matched as a prefix, so the address can carry any lesson's query.
    if (!haveForum) {
        // A class chat beside the replays; what the lesson window tells the
        // page (the play time, every second) is kept out of sight.
        static const QByteArray chat =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>forum</title>"
            "<style>body{margin:0;background:#12163a;color:#fff;font:14px 'Noto Sans CJK SC',sans-serif}"
            "h3{margin:12px}p{margin:8px 12px;padding:8px;background:#232a66;border-radius:6px}"
            "p b{color:#0bf9c9;font-weight:normal}#received{display:none}</style>"
            "<script src=\"/pages/school.js?page=forum\"></script>"
            "</head><body><h3>课堂讨论</h3><p><b>老师</b>：同学们好，我们开始上课啦！</p>"
            "<p><b>小明</b>：老师好！</p><p><b>小红</b>：准备好了～</p>"
            "<pre id=\"received\"></pre></body></html>";
        server.setRoute(page(forum, true, [](const SchoolRequest &) {
            return SchoolReply::text(chat, "text/html; charset=utf-8");
        }));
    }
    // All five effect uuids share the one picture and sound that makeMedia() made, each lasting 3
    // seconds.
    if (!haveEffects) {
        QJsonArray resources;
        // The same five effects load() accepts for praise events.
        for (const char *uuid : {"praise", "awesome", "very_impressive", "good_answer", "send_flower"}) {
            resources.append(QJsonObject{{QStringLiteral("uuid"), QLatin1String(uuid)},
                                         {QStringLiteral("description"), QStringLiteral("表扬")},
                                         {QStringLiteral("gif_url"), SchoolRecordedLesson::url(baseUrl, m_effectPicture)},
                                         {QStringLiteral("audio_url"), SchoolRecordedLesson::url(baseUrl, m_effectSound)},
                                         {QStringLiteral("duration"), QStringLiteral("3")}});
        }
        // The body is built once and captured by value in the handler.
        SchoolRoute route = SchoolRoute::custom(effects, [body = okBody(resources)](const SchoolRequest &) {
            return SchoolReply::json(body);
        });
        server.setRoute(route);
    }
    // /sa always gets the fixed JSON {"code":0}.
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
}

} // namespace kavolo::test
