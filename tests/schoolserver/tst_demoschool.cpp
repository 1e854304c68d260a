// The demo school of `schoolserver --demo`: its data files are read with
// errors that name the file and the field, and the program refuses to start
// on a bad one; clips that cannot be made leave their lessons unavailable
// (with the failed command) while the server serves on; the course page has a
// card of every kind with the message the school's page sends; and the
// lessons' records, time lines, events and answers are those of the data.
#include "schoolserver/demoschool.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace kavolo::test;

namespace {

// Tests the demo school against the shipped data folder, whose path comes from the KAVOLO_DEMO_DIR
// build definition and is held in kDataDir. Error cases work on edited copies of the JSON files:
// lessonEdit and Edit change an in-memory copy, which is written to a temporary folder and then
// loaded there. ServedSchool starts a school end to end: it loads the data, makes clips with a
// shell script that writes fixed bytes, starts a server, adds any earlier routes and then installs
// the school. The request helper then talks raw HTTP/1.1 to that server, one connection per call.
// Two tests start the built schoolserver program instead and read its exit code and output.
const QString kDataDir = QStringLiteral(KAVOLO_DEMO_DIR);

// The result of one HTTP exchange. status is taken from the status line and is 0 when no
// connection was made, and body is everything after the blank line that ends the headers.
struct Reply
{
    int status = 0;
    QByteArray body;
    // Gives an empty object when the body is not a JSON object, so a lookup on a failed reply
    // yields empty values rather than crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request on a fresh connection.
Reply request(quint16 port, const QByteArray &method, const QByteArray &target, const QJsonObject &body = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    // An empty object sends no body and no Content-Type or Content-Length headers, which is how
    // the GET calls below are made.
    const QByteArray payload = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    // "Connection: close" lets the server end the exchange, so the read loop below can finish on
    // the disconnect.
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n");
    if (!payload.isEmpty())
        socket.write("Content-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) + "\r\n");
    socket.write("\r\n" + payload);
    QByteArray all;
    // Reads until the server closes the socket or stays silent for 10 s; the readAll after the
    // loop picks up bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    all += socket.readAll();
    // The status is the second space-separated token, so "HTTP/1.1 404 Not Found" gives 404.
    return {all.split(' ').value(1).toInt(), all.mid(all.indexOf("\r\n\r\n") + 4)};
}

// Returns an empty object when the file cannot be opened or does not hold a JSON object.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool writeJson(const QString &path, const QJsonObject &object)
{
    return writeFile(path, QJsonDocument(object).toJson());
}

// A copy of the shipped data files in `dir`.
bool copyData(const QString &dir)
{
    // All three data files are copied, so the program sees a complete folder in which only the
    // file a test overwrites differs.
    for (const char *name : {"courses.json", "lessons.json", "class-script.json"}) {
        const QString to = QDir(dir).filePath(QLatin1String(name));
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(to);
        if (!QFile::copy(QDir(kDataDir).filePath(QLatin1String(name)), to))
            return false;
    }
    return true;
}

// A stand-in for ffmpeg that writes a few bytes to its last argument (the
// output file), so the clips are "made" at once.
QString fakeFfmpeg(const QString &dir, const QByteArray &body)
{
    // A shell script made executable for its owner only; body follows the shebang line.
    const QString path = QDir(dir).filePath(QStringLiteral("fake-ffmpeg"));
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The empty for loop leaves the last positional argument in $last, and printf writes the four
// bytes "clip" there. lessonRoutes expects exactly these bytes when it fetches a clip.
const QByteArray kWritesOutput = "for last; do :; done\nprintf 'clip' > \"$last\"\n";

using Edit = std::function<void(QJsonObject &courses, QJsonObject &lessons)>;

// Changes lessons[index] of the lessons file.
Edit lessonEdit(int index, const std::function<void(QJsonObject &)> &change)
{
    // index and change are captured by value so the Edit stays valid inside QTest data rows. The
    // lesson and the list are value copies, so each changed level has to be put back into its
    // parent.
    return [index, change](QJsonObject &, QJsonObject &lessons) {
        QJsonArray list = lessons.value(QStringLiteral("lessons")).toArray();
        QJsonObject lesson = list.at(index).toObject();
        change(lesson);
        list[index] = lesson;
        lessons.insert(QStringLiteral("lessons"), list);
    };
}

// Finds the position of the nth lesson of a kind in the shipped lessons.json, read again on every
// call. nth only counts down on a kind match: with nth = 1, the first match turns 1 into 0 and is
// skipped, and the second match returns. Gives -1 when there are fewer matches. Callers use this
// index into school.lessons() as well, so they rely on load keeping the file's order.
int indexOfKind(const QString &kind, int nth = 0)
{
    const QJsonArray list = readJson(QDir(kDataDir).filePath(QStringLiteral("lessons.json"))).value(QStringLiteral("lessons")).toArray();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QStringLiteral("kind")).toString() == kind && nth-- == 0)
            return i;
    }
    return -1;
}

// The shipped demo school with stand-in clips made in a folder of its own,
// installed on a listening server over `earlier` routes.
struct ServedSchool
{
    // Declared before school and server, so it is destroyed last: the server and school go away
    // before the clip folder is removed.
    QTemporaryDir dir;
    DemoSchool school;
    SchoolServer server;

    // Routes in earlier are set before install, so the school is installed over them.
    // otherLessonsKeepEarlierRoutes checks that these routes still answer for lessons the demo
    // does not own.
    bool start(const QVector<SchoolRoute> &earlier = {})
    {
        QString error;
        // error is only filled by load, so an invalid temporary folder prints an empty warning.
        if (!dir.isValid() || !school.load(kDataDir, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        // makeMedia returns how many clips could not be made, so anything but 0 fails the start.
        // Its progress lines are dropped. The clips go into the folder that setStaticDir then
        // serves.
        if (school.makeMedia(dir.path(), [](const QString &) {}, fakeFfmpeg(dir.path(), kWritesOutput)) != 0
            || !server.listen())
            return false;
        for (const SchoolRoute &route : earlier)
            server.setRoute(route);
        server.setStaticDir(dir.path());
        school.install(server);
        return true;
    }
    // Looks the kind up in the shipped file and uses that position in the loaded list.
    const DemoSchool::Lesson &lessonOfKind(const QString &kind) const { return school.lessons().at(indexOfKind(kind)); }
};

} // namespace

// Lets QTest data columns hold an Edit, as badData_data does.
Q_DECLARE_METATYPE(Edit)

class TestDemoSchool : public QObject
{
    Q_OBJECT

private slots:
    void shippedData();
    void badData_data();
    void badData();
    void programRefusesBadData_data();
    void programRefusesBadData();
    void clipsThatCannotBeMade_data();
    void clipsThatCannotBeMade();
    void clipMadeMeanwhileByAnotherServer();
    void programServesWithoutFfmpeg();
    void coursePageCards();
    void lessonRoutes();
    void answersJudged_data();
    void answersJudged();
    void otherLessonsKeepEarlierRoutes_data();
    void otherLessonsKeepEarlierRoutes();
    void appDownloadPicture();
};

// Checks that the shipped data loads and covers the whole range of lessons the page and routes are
// tested with.
void TestDemoSchool::shippedData()
{
    DemoSchool school;
    QString error;
    QVERIFY2(school.load(kDataDir, &error), qPrintable(error));
    // At least 10 lessons are required.
    QVERIFY(school.lessons().size() >= 10);
    QSet<QString> kinds;
    QSet<QString> states;
    for (const DemoSchool::Lesson &lesson : school.lessons()) {
        kinds.insert(lesson.kind);
        states.insert(lesson.state);
        QVERIFY(!lesson.title.isEmpty() && !lesson.teacher.isEmpty() && !lesson.time.isEmpty());
    }
    // Every kind and every state that DemoSchool lists must appear in at least one shipped lesson.
    for (const QString &kind : DemoSchool::kinds())
        QVERIFY2(kinds.contains(kind), qPrintable(kind));
    for (const QString &state : DemoSchool::states())
        QVERIFY2(states.contains(state), qPrintable(state));
    // The first recorded lesson leads to a second one, and has sheets on its time line.
    const DemoSchool::Lesson *recorded = school.lesson(school.lessons().at(indexOfKind(QStringLiteral("recorded"))).id);
    QVERIFY(recorded && !recorded->next.isEmpty() && !recorded->events.isEmpty());
    QCOMPARE(school.lesson(recorded->next)->kind, QStringLiteral("recorded"));
}

// Each row edits one place in the shipped data and gives the start of the load error it must
// cause. badData compares with startsWith, so rows whose message goes on with a lesson id, such as
// the duplicate id and the bad next lesson, fix only the part up to the opening quote.
void TestDemoSchool::badData_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("error");
    // Rows use positions of lessons of a given kind, so each edit lands on a lesson where the
    // field being checked exists.
    const int recorded = indexOfKind(QStringLiteral("recorded"));
    const int replay = indexOfKind(QStringLiteral("replay"));
    const int material = indexOfKind(QStringLiteral("material"));
    // at.arg(3) gives "lessons.json: lessons[3].", the prefix every lesson error shares.
    const QString at = QStringLiteral("lessons.json: lessons[%1].");
    QTest::newRow("missing title") << lessonEdit(0, [](QJsonObject &l) { l.remove(QStringLiteral("title")); })
                                   << at.arg(0) + QStringLiteral("title: missing");
    QTest::newRow("teacher not a text") << lessonEdit(1, [](QJsonObject &l) { l.insert(QStringLiteral("teacher"), 7); })
                                        << at.arg(1) + QStringLiteral("teacher: not a text");
    QTest::newRow("unknown kind") << lessonEdit(2, [](QJsonObject &l) { l.insert(QStringLiteral("kind"), QStringLiteral("lecture")); })
                                  << at.arg(2) + QStringLiteral("kind: \"lecture\" is not one of");
    QTest::newRow("unknown state") << lessonEdit(3, [](QJsonObject &l) { l.insert(QStringLiteral("state"), QStringLiteral("进行中")); })
                                   << at.arg(3) + QStringLiteral("state: \"进行中\" is not one of");
    QTest::newRow("cover colour") << lessonEdit(4, [](QJsonObject &l) {
        l.insert(QStringLiteral("cover"), QJsonObject{{QStringLiteral("colour"), QStringLiteral("blue")},
                                                      {QStringLiteral("label"), QStringLiteral("x")}});
    }) << at.arg(4) + QStringLiteral("cover.colour: \"blue\" is not #rrggbb");
    QTest::newRow("lesson id twice") << lessonEdit(5, [](QJsonObject &l) {
        const QJsonArray list = readJson(QDir(kDataDir).filePath(QStringLiteral("lessons.json"))).value(QStringLiteral("lessons")).toArray();
        l.insert(QStringLiteral("id"), list.at(0).toObject().value(QStringLiteral("id")));
    }) << at.arg(5) + QStringLiteral("id: \"");
    QTest::newRow("lesson id not a number") << lessonEdit(6, [](QJsonObject &l) { l.insert(QStringLiteral("id"), QStringLiteral("12a")); })
                                            << at.arg(6) + QStringLiteral("id: \"12a\" is not a lesson number");
    QTest::newRow("unknown course") << lessonEdit(7, [](QJsonObject &l) { l.insert(QStringLiteral("course"), QStringLiteral("art")); })
                                    << at.arg(7) + QStringLiteral("course: no course \"art\" in courses.json");
    // 30 seconds is below the allowed 180 to 300 range of a recorded lesson's clip.
    QTest::newRow("clip too short") << lessonEdit(recorded, [](QJsonObject &l) { l.insert(QStringLiteral("seconds"), 30); })
                                    << at.arg(recorded) + QStringLiteral("seconds: 30 is not within 180 to 300");
    QTest::newRow("right answer not an option") << lessonEdit(recorded, [](QJsonObject &l) {
        // The marker, its sheet and the markers list are each copied out, changed and put back
        // from the inside out, because the JSON types are values.
        QJsonArray markers = l.value(QStringLiteral("markers")).toArray();
        QJsonObject marker = markers.at(0).toObject();
        QJsonObject sheet = marker.value(QStringLiteral("sheet")).toObject();
        sheet.insert(QStringLiteral("right"), QJsonArray{QStringLiteral("不存在")});
        marker.insert(QStringLiteral("sheet"), sheet);
        markers[0] = marker;
        l.insert(QStringLiteral("markers"), markers);
    }) << at.arg(recorded) + QStringLiteral("markers[0].sheet.right: \"不存在\" is not one of the options");
    // replay is captured by value, and the next field is pointed at a replay lesson, which is not
    // a recorded one.
    QTest::newRow("next lesson not recorded") << lessonEdit(recorded, [replay](QJsonObject &l) {
        const QJsonArray list = readJson(QDir(kDataDir).filePath(QStringLiteral("lessons.json"))).value(QStringLiteral("lessons")).toArray();
        l.insert(QStringLiteral("next"), list.at(replay).toObject().value(QStringLiteral("id")));
    }) << at.arg(recorded) + QStringLiteral("next: \"");
    QTest::newRow("replayed event kind") << lessonEdit(replay, [](QJsonObject &l) {
        QJsonArray events = l.value(QStringLiteral("events")).toArray();
        QJsonObject event = events.at(0).toObject();
        event.insert(QStringLiteral("type"), QStringLiteral("dance"));
        events[0] = event;
        l.insert(QStringLiteral("events"), events);
    }) << at.arg(replay) + QStringLiteral("events[0].type: \"dance\" is not one of");
    QTest::newRow("material name with a folder") << lessonEdit(material, [](QJsonObject &l) {
        QJsonObject file = l.value(QStringLiteral("material")).toObject();
        file.insert(QStringLiteral("name"), QStringLiteral("../x.txt"));
        l.insert(QStringLiteral("material"), file);
    }) << at.arg(material) + QStringLiteral("material.name: not a plain file name");
    // The only row that edits courses.json; it targets the second course.
    QTest::newRow("course tab") << Edit([](QJsonObject &courses, QJsonObject &) {
        QJsonArray list = courses.value(QStringLiteral("courses")).toArray();
        QJsonObject course = list.at(1).toObject();
        course.insert(QStringLiteral("tab"), QStringLiteral("theirs"));
        list[1] = course;
        courses.insert(QStringLiteral("courses"), list);
    }) << QStringLiteral("courses.json: courses[1].tab: \"theirs\" is neither \"mine\" nor \"open\"");
    QTest::newRow("no lesson list") << Edit([](QJsonObject &, QJsonObject &lessons) { lessons.remove(QStringLiteral("lessons")); })
                                    << QStringLiteral("lessons.json: lessons: missing or not a list");
}

void TestDemoSchool::badData()
{
    // Each row's edit is applied to in-memory copies, so the shipped files stay unchanged.
    QFETCH(Edit, edit);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QJsonObject courses = readJson(QDir(kDataDir).filePath(QStringLiteral("courses.json")));
    QJsonObject lessons = readJson(QDir(kDataDir).filePath(QStringLiteral("lessons.json")));
    edit(courses, lessons);
    // Only the two edited files are written into the temporary folder that load reads.
    QVERIFY(writeJson(dir.filePath(QStringLiteral("courses.json")), courses));
    QVERIFY(writeJson(dir.filePath(QStringLiteral("lessons.json")), lessons));
    DemoSchool school;
    QString got;
    // load must fail and report the row's message at the start of its error text.
    QVERIFY(!school.load(dir.path(), &got));
    QVERIFY2(got.startsWith(error), qPrintable(got));
}

void TestDemoSchool::programRefusesBadData_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // Ends after a trailing comma and an unclosed list, so parsing stops partway and the message
    // names the offset.
    QTest::newRow("lessons not JSON") << QStringLiteral("lessons.json") << QByteArray("{\"lessons\": [ {\"id\": \"1\", }")
                                      << QStringLiteral("lessons.json: (file): not JSON at offset");
    // The live lesson's clip is shorter than its class (the shipped live lessons' clips are 300 s at most).
    QTest::newRow("class after the clip")
        << QStringLiteral("class-script.json")
        << QByteArray(R"({"events": [{"at": 3, "kind": "sign"}, {"at": 301, "kind": "praise"}, {"at": 302, "kind": "live_end"}]})")
        << QStringLiteral("class-script.json: events[1].at: 301 s (praise) is after the end of lesson ");
}

// Runs the built program on a folder with one file replaced and expects it to exit with code 2
// before serving.
void TestDemoSchool::programRefusesBadData()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid() && copyData(dir.path()));
    QVERIFY(writeFile(dir.filePath(file), content));
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QDir(binDir()).filePath(QStringLiteral("schoolserver")),
                 {QStringLiteral("--demo"), QStringLiteral("--demo-dir"), dir.path(), QStringLiteral("--cache-dir"),
                  dir.filePath(QStringLiteral("cache"))});
    // Waits up to 30 s, then checks the exit code and the error output.
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitCode(), 2);
    const QString said = QString::fromUtf8(server.readAllStandardError());
    // The message may name the file by its full path, which dir.filePath(error) builds, or after
    // some other prefix ending in ": ".
    QVERIFY2(said.contains(dir.filePath(error)) || said.contains(QStringLiteral(": ") + error), qPrintable(said));
    // Nothing was made for a school that does not start.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("cache/media"))));
}

void TestDemoSchool::clipsThatCannotBeMade_data()
{
    // missing selects a path where no program exists; otherwise a script that prints an encoder
    // error and exits with 3.
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no ffmpeg") << true << QStringLiteral("cannot run");
    QTest::newRow("ffmpeg fails") << false << QStringLiteral("failed (exit 3): Unknown encoder 'libx264'");
}

// Two servers sharing a clip cache (two tests at a time) may make the same
// clip at once: the one that finishes second finds the other's clip in place,
// keeps it and counts the clip as made.
void TestDemoSchool::clipMadeMeanwhileByAnotherServer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Writes its own clip and, as the other server, the finished one.
    const QString ffmpeg = fakeFfmpeg(dir.path(), kWritesOutput + "printf 'made-by-the-other' > \"${last%.part*}\"\n");
    DemoSchool school;
    QString error;
    QVERIFY2(school.load(kDataDir, &error), qPrintable(error));
    QStringList told;
    // A return of 0 means no clip was counted as failed, although each run found the other bytes
    // in place.
    QCOMPARE(school.makeMedia(dir.filePath(QStringLiteral("cache")), [&told](const QString &line) { told << line; }, ffmpeg),
             0);
    int clips = 0;
    for (const DemoSchool::Lesson &lesson : school.lessons()) {
        // Kinds with an empty clip format have no clip and are left out of the count.
        if (DemoSchool::clipFormat(lesson.kind).isEmpty())
            continue;
        ++clips;
        QVERIFY2(lesson.unavailable.isEmpty(), qPrintable(lesson.unavailable));
        // The finished file keeps the other run's bytes, not this run's "clip".
        QCOMPARE(readFile(dir.filePath(QStringLiteral("cache/") + lesson.clipPath)), QByteArray("made-by-the-other"));
    }
    QVERIFY(clips >= 8);
    // No part file is left behind in the media folder.
    QVERIFY(QDir(dir.filePath(QStringLiteral("cache/media"))).entryList({QStringLiteral("*.part*")}).isEmpty());
    QVERIFY2(!told.join(QLatin1Char('\n')).contains(QStringLiteral("not made")), qPrintable(told.join(QLatin1Char('\n'))));
}

void TestDemoSchool::clipsThatCannotBeMade()
{
    QFETCH(bool, missing);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ffmpeg = missing ? dir.filePath(QStringLiteral("no-such-ffmpeg"))
                                   : fakeFfmpeg(dir.path(), "echo \"Unknown encoder 'libx264'\" >&2\nexit 3\n");
    DemoSchool school;
    QString error;
    QVERIFY2(school.load(kDataDir, &error), qPrintable(error));
    QStringList told;
    // makeMedia returns the number of clips it could not make, compared with the clip count below.
    const int failed = school.makeMedia(dir.filePath(QStringLiteral("cache")),
                                        [&told](const QString &line) { told << line; }, ffmpeg);
    int clips = 0;
    for (const DemoSchool::Lesson &lesson : school.lessons()) {
        // Lessons without a clip must stay available whatever happens to the encoder.
        if (DemoSchool::clipFormat(lesson.kind).isEmpty()) {
            QVERIFY2(lesson.unavailable.isEmpty(), qPrintable(lesson.unavailable));
            continue;
        }
        ++clips;
        // The reason holds what went wrong and the whole command that failed.
        QVERIFY2(lesson.unavailable.contains(reason), qPrintable(lesson.unavailable));
        // The reason names the whole command, starting with the program path followed by
        // -hide_banner.
        QVERIFY2(lesson.unavailable.contains(QStringLiteral("command: ") + ffmpeg + QStringLiteral(" -hide_banner")),
                 qPrintable(lesson.unavailable));
        // Each failed lesson is reported by a progress line holding its title followed by " (".
        QVERIFY2(told.join(QLatin1Char('\n')).contains(lesson.title + QStringLiteral(" (")), qPrintable(lesson.title));
    }
    QCOMPARE(failed, clips);
    QVERIFY(clips >= 8);
    // A failed run leaves no part file behind either.
    QVERIFY(QDir(dir.filePath(QStringLiteral("cache/media"))).entryList({QStringLiteral("*.part*")}).isEmpty());

    // The course page shows those cards unavailable, the others usable.
    const QString page = QString::fromUtf8(school.coursePage());
    // Counts the unavailable button label; there must be exactly one per lesson whose clip failed,
    // while the material card keeps its download button.
    const int unavailable = int(page.count(QStringLiteral(">暂不可用</button>")));
    QCOMPARE(unavailable, clips);
    QVERIFY(page.contains(QStringLiteral("data-kind=\"material\"")));
    QVERIFY(page.contains(QStringLiteral(">下载资料</button>")));
}

void TestDemoSchool::programServesWithoutFfmpeg()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess server;
    // Starts the program on a missing encoder path. startSchoolServer gives 0 when no port comes
    // up within 60 s.
    const quint16 port = startSchoolServer(server, {QStringLiteral("--demo"), QStringLiteral("--cache-dir"),
                                                    dir.filePath(QStringLiteral("cache")), QStringLiteral("--ffmpeg"),
                                                    dir.filePath(QStringLiteral("no-such-ffmpeg"))},
                                           60000);
    QVERIFY(port != 0);
    const Reply page = request(port, "GET", "/study-center/courses");
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("data-kind=\"recorded\""));
    QVERIFY(page.body.contains("暂不可用"));
    // The program must still be running after serving the page, not have quit over the failed
    // clips.
    QVERIFY(server.state() == QProcess::Running);
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    // Standard output is read after the program ends, so it holds the whole log, including the
    // failed-run and not-available lines.
    const QString said = QString::fromUtf8(server.readAllStandardOutput());
    QVERIFY2(said.contains(QStringLiteral("cannot run ")) && said.contains(QStringLiteral("not available")), qPrintable(said));
}

void TestDemoSchool::coursePageCards()
{
    ServedSchool served;
    QVERIFY(served.start());
    const DemoSchool &school = served.school;
    const QString page = QString::fromUtf8(school.coursePage());

    // One card per lesson, each with its cover, texts, state and button.
    const QRegularExpression card(QStringLiteral("<div class=\"card( unavailable)?\" data-kind=\"([a-z-]+)\" data-lesson=\"(\\d+)\">(.*?)</div></div>\\n"));
    QHash<QString, QString> cards;
    for (auto it = card.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Only the live lessons may be unavailable: the live side may not serve them.
        if (!match.captured(1).isEmpty())
            QVERIFY2(match.captured(2).startsWith(QLatin1String("live")) && school.pageMessages(*school.lesson(match.captured(3))).isEmpty(),
                     qPrintable(match.captured(0)));
        // Cards are keyed by lesson id, so a duplicated id would shrink the map and fail the size
        // check.
        cards.insert(match.captured(3), match.captured(0));
    }
    QCOMPARE(cards.size(), school.lessons().size());
    // The last message's oper and teach_type for each kind, and the button label. A null teachType
    // means the message must not carry teach_type at all, except for material, where it is not
    // checked.
    struct Expected { const char *oper; const char *teachType; const char *button; };
    const QHash<QString, Expected> expected{
        {QStringLiteral("recorded"), {"torecord", "1", "开始学习"}},
        {QStringLiteral("replay"), {"toreplay", "1", "观看回放"}},
        {QStringLiteral("replay-primary"), {"toreplay", "2", "观看回放"}},
        {QStringLiteral("open-live"), {"topublive", nullptr, "进入教室"}},
        {QStringLiteral("open-recorded"), {"topubrecord", nullptr, "开始学习"}},
        {QStringLiteral("open-replay"), {"topubreplay", nullptr, "观看回放"}},
        {QStringLiteral("primary-class"), {"tolive", "2", "进入教室"}},
        {QStringLiteral("material"), {"download-file", nullptr, "下载资料"}},
    };
    for (const DemoSchool::Lesson &lesson : school.lessons()) {
        const QString html = cards.value(lesson.id);
        QVERIFY2(html.contains(QStringLiteral("data-kind=\"%1\"").arg(lesson.kind)), qPrintable(lesson.id));
        QVERIFY(html.contains(QStringLiteral("<img class=\"cover\" src=\"/demo/cover/%1.svg\"").arg(lesson.id)));
        // Title, teacher, time and state are compared in HTML-escaped form, as the page writes
        // them.
        for (const QString &text : {lesson.title, lesson.teacher, lesson.time, lesson.state})
            QVERIFY2(html.contains(text.toHtmlEscaped()), qPrintable(lesson.id + QLatin1Char(' ') + text));
        QVERIFY(school.coverPicture(lesson).contains(lesson.coverColour.toUtf8()));
        if (!expected.contains(lesson.kind))
            continue;  // the live lessons: the live side's message
        const Expected want = expected.value(lesson.kind);
        QVERIFY2(html.contains(QStringLiteral(">%1</button>").arg(QString::fromUtf8(want.button))), qPrintable(html));
        const QStringList messages = school.pageMessages(lesson);
        // Only the last message is checked here; the primary class also sends an earlier one,
        // checked after the loop.
        const QJsonObject last = QJsonDocument::fromJson(messages.constLast().toUtf8()).object();
        QCOMPARE(last.value(QStringLiteral("oper")).toString(), QString::fromLatin1(want.oper));
        QCOMPARE(last.value(QStringLiteral("lesson_id")).toString(), lesson.id);
        // Material messages carry the course under course_id and all others under
        // student_course_id; both must equal the course's studentCourseId.
        const QString courseKey = lesson.kind == QLatin1String("material") ? QStringLiteral("course_id") : QStringLiteral("student_course_id");
        QCOMPARE(last.value(courseKey).toString(), school.course(lesson.courseId)->studentCourseId);
        if (want.teachType)
            QCOMPARE(last.value(QStringLiteral("teach_type")).toString(), QString::fromLatin1(want.teachType));
        else if (lesson.kind != QLatin1String("material"))
            QVERIFY(!last.contains(QStringLiteral("teach_type")));
        // Sent as the button holds them.
        QJsonArray list;
        // The button holds every message as one compact JSON array of strings, escaped for HTML.
        for (const QString &message : messages)
            list.append(message);
        QVERIFY2(html.contains(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)).toHtmlEscaped()),
                 qPrintable(html));
    }
    // The primary class opens the classroom link before the lesson.
    const DemoSchool::Lesson &primary = school.lessons().at(indexOfKind(QStringLiteral("primary-class")));
    QCOMPARE(QJsonDocument::fromJson(school.pageMessages(primary).constFirst().toUtf8()).object().value(QStringLiteral("oper")).toString(),
             QStringLiteral("open-primary-class"));
    // The open courses are on the second tab.
    const int openList = int(page.indexOf(QStringLiteral("id=\"list-open\"")));
    QVERIFY(openList > 0);
    QVERIFY(page.indexOf(QStringLiteral("data-kind=\"open-live\"")) > openList);
    QVERIFY(page.indexOf(QStringLiteral("data-kind=\"recorded\"")) < openList);
}

void TestDemoSchool::lessonRoutes()
{
    ServedSchool served;
    // The default routes go in first, so the school's routes are tested on top of them.
    QVERIFY(served.start(SchoolConf::defaultRoutes()));
    const DemoSchool &school = served.school;
    const SchoolServer &server = served.server;
    const quint16 port = server.port();

    const DemoSchool::Lesson &first = school.lessons().at(indexOfKind(QStringLiteral("recorded")));
    const DemoSchool::Lesson &second = *school.lesson(first.next);
    const QString courseId = school.course(first.courseId)->studentCourseId;

    // The record of the first recorded lesson: its title and its own clip.
    const Reply info = request(port, "GET", "/api/video/lessonInfo?lesson_id=" + first.id.toLatin1() + "&student_course_id=" + courseId.toLatin1());
    const QJsonObject data = info.json().value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("lesson_id")).toString(), first.id);
    QCOMPARE(data.value(QStringLiteral("lesson_name_custom_show")).toString(), first.title);
    // The clip address sits at video_data.play_info[0].play_url.mp4[0].play_url.
    const QString clip = data.value(QStringLiteral("video_data")).toObject().value(QStringLiteral("play_info")).toArray().at(0)
                             .toObject().value(QStringLiteral("play_url")).toObject().value(QStringLiteral("mp4")).toArray().at(0)
                             .toObject().value(QStringLiteral("play_url")).toString();
    // The address is the server's URL for the clip path under the static folder, and fetching it
    // gives the bytes the script wrote.
    QCOMPARE(clip, server.url(QLatin1Char('/') + first.clipPath));
    QCOMPARE(request(port, "GET", QUrl(clip).path().toLatin1()).body, QByteArray("clip"));

    // Its time line: a sheet marker at each marker's time.
    const QJsonArray line = request(port, "GET", "/api/record/timeLineData?lesson_id=" + first.id.toLatin1()).json().value(QStringLiteral("data")).toArray();
    QCOMPARE(line.size(), first.events.size());
    for (int i = 0; i < line.size(); ++i) {
        const QJsonObject item = line.at(i).toObject();
        QCOMPARE(item.value(QStringLiteral("event_type")).toInt(), 2);
        // Times are in milliseconds and sent as text, so an event at 12 s gives "12000".
        QCOMPARE(item.value(QStringLiteral("video_millisecond")).toString(), QString::number(first.events.at(i).at * 1000));
        QCOMPARE(item.value(QStringLiteral("event_object_id")).toString(), first.events.at(i).id);
    }
    // The sheet at the first marker, its options as letters with the right one marked.
    const DemoSchool::Sheet &sheet = first.events.at(0).sheet;
    const QJsonObject event = request(port, "GET", "/api/record/eventData?lesson_id=" + first.id.toLatin1() + "&event_type=2&event_object_id="
                                                       + sheet.id.toLatin1()).json();
    QCOMPARE(event.value(QStringLiteral("status_code")).toInt(), 200);
    const QJsonArray options = event.value(QStringLiteral("data")).toObject().value(QStringLiteral("options")).toArray();
    QCOMPARE(options.size(), sheet.options.size());
    for (int i = 0; i < options.size(); ++i) {
        const QJsonObject option = options.at(i).toObject();
        // Options are lettered by position, A for the first and B for the second, and is_answer is
        // "1" or "0" as text.
        QCOMPARE(option.value(QStringLiteral("value")).toString(), QString(QChar('A' + i)));
        QCOMPARE(option.value(QStringLiteral("name")).toString(), sheet.options.at(i));
        QCOMPARE(option.value(QStringLiteral("is_answer")).toString(), sheet.right.contains(sheet.options.at(i)) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // An event of another kind under that id is not there.
    QCOMPARE(request(port, "GET", "/api/record/eventData?lesson_id=" + first.id.toLatin1() + "&event_type=1&event_object_id="
                                      + sheet.id.toLatin1()).json().value(QStringLiteral("status_code")).toInt(), 404);

    // The finish report leads from the first lesson to the second, and no further.
    const auto next = [&](const QString &lesson) {
        return request(port, "POST", "/api/video/finishWatch", {{QStringLiteral("lesson_id"), lesson}, {QStringLiteral("student_course_id"), courseId}})
            .json().value(QStringLiteral("data")).toObject().value(QStringLiteral("next_lesson_id")).toString();
    };
    QCOMPARE(next(first.id), second.id);
    QCOMPARE(next(second.id), QString());

    // The replay: its red packet's coins, its praise with the effect files.
    const DemoSchool::Lesson &replay = school.lessons().at(indexOfKind(QStringLiteral("replay")));
    // A replay lesson's record carries course_mode 3.
    QCOMPARE(request(port, "GET", "/api/video/lessonInfo?lesson_id=" + replay.id.toLatin1()).json().value(QStringLiteral("data")).toObject()
                 .value(QStringLiteral("course_mode")).toInt(), 3);
    for (const DemoSchool::Event &replayed : replay.events) {
        if (replayed.type == QLatin1String("redpacket")) {
            const QJsonObject packet = request(port, "POST", "/api/record/openRedPacket",
                                               {{QStringLiteral("lesson_id"), replay.id}, {QStringLiteral("red_packet_id"), replayed.id}}).json();
            // Opening a red packet returns its points, as text, under num.
            QCOMPARE(packet.value(QStringLiteral("data")).toObject().value(QStringLiteral("num")).toString(), QString::number(replayed.points));
        } else if (replayed.type == QLatin1String("praise")) {
            const QJsonObject praise = request(port, "GET", "/api/record/eventData?lesson_id=" + replay.id.toLatin1() + "&event_type=4&event_object_id="
                                                                + replayed.id.toLatin1()).json().value(QStringLiteral("data")).toObject();
            // A praise event gives its effect under uuid and a fixed student user id.
            QCOMPARE(praise.value(QStringLiteral("uuid")).toString(), replayed.effect);
            QCOMPARE(praise.value(QStringLiteral("student_user_id")).toString(), QStringLiteral("10086"));
        }
    }
    // At least 5 special effects are listed.
    const QJsonArray effects = request(port, "GET", "/api/video/specialEffects").json().value(QStringLiteral("data")).toArray();
    QVERIFY(effects.size() >= 5);

    // The open course's page plays its own clip; the cover and the material are served.
    const DemoSchool::Lesson &open = school.lessons().at(indexOfKind(QStringLiteral("open-replay")));
    const Reply openPage = request(port, "GET", "/watch-video/pub/live-playback/" + open.id.toLatin1() + "?student_course_id=509");
    QCOMPARE(openPage.status, 200);
    // The open course page names its clip by a root-relative src.
    QVERIFY(openPage.body.contains(("src=\"/" + open.clipPath).toUtf8()));
    QVERIFY(openPage.body.contains(open.title.toUtf8()));
    QVERIFY(request(port, "GET", "/demo/cover/" + open.id.toLatin1() + ".svg").body.startsWith("<svg"));
    const DemoSchool::Lesson &material = school.lessons().at(indexOfKind(QStringLiteral("material")));
    const QJsonObject download = QJsonDocument::fromJson(school.pageMessages(material).constFirst().toUtf8()).object();
    // The download message carries the %DEMO_BASE% placeholder; with the server's base URL put in,
    // the served course page must hold the same address.
    const QString address = download.value(QStringLiteral("download_url")).toString().replace(QStringLiteral("%DEMO_BASE%"), server.baseUrl());
    QVERIFY(request(port, "GET", "/study-center/courses").body.contains(address.toUtf8()));
    // The path is taken in encoded form so that the request line stays Latin-1; the reply must be
    // the lesson's material text.
    QCOMPARE(request(port, "GET", QUrl(address).path(QUrl::FullyEncoded).toLatin1()).body, material.materialText.toUtf8());
}

void TestDemoSchool::answersJudged_data()
{
    QTest::addColumn<int>("marker");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("points");
    // The shipped first recorded lesson: a single-choice sheet (A right) and
    // a multiple-choice one (A and C right).
    QTest::newRow("single, right") << 0 << "[\"A\"]" << "1" << "3";
    QTest::newRow("single, wrong") << 0 << "[\"B\"]" << "0" << "0";
    QTest::newRow("multiple, all right ones") << 1 << "[\"C\",\"A\"]" << "1" << "3";
    QTest::newRow("multiple, one of them") << 1 << "[\"A\"]" << "0" << "0";
    QTest::newRow("multiple, one too many") << 1 << "[\"A\",\"B\",\"C\"]" << "0" << "0";
    QTest::newRow("nothing chosen") << 0 << "[]" << "0" << "0";
}

void TestDemoSchool::answersJudged()
{
    QFETCH(int, marker);
    QFETCH(QString, answer);
    QFETCH(QString, right);
    QFETCH(QString, points);
    ServedSchool served;
    QVERIFY(served.start());
    const SchoolServer &server = served.server;
    const DemoSchool::Lesson &lesson = served.lessonOfKind(QStringLiteral("recorded"));
    // Marker 1's right answers are the options "0.3" and "0.9"; the rows above take these to be
    // letters A and C, so changing the shipped sheet means changing the rows.
    QCOMPARE(lesson.events.at(1).sheet.right, (QStringList{QStringLiteral("0.3"), QStringLiteral("0.9")}));
    // A recorded lesson answers at AnswerSheet, a replay at ReplayAnswerSheet: both judge alike.
    for (const QByteArray &path : {QByteArray("/api/live/answerSheet"), QByteArray("/api/record/answerSheet")}) {
        // The answer is JSON text sent as a string field, not as a JSON list.
        const QJsonObject reply = request(server.port(), "POST", path,
                                          {{QStringLiteral("lesson_id"), lesson.id},
                                           {QStringLiteral("answer_sheet_id"), lesson.events.at(marker).id},
                                           {QStringLiteral("answer"), answer}})
                                      .json().value(QStringLiteral("data")).toObject();
        QCOMPARE(reply.value(QStringLiteral("is_right")).toString(), right);
        QCOMPARE(reply.value(QStringLiteral("integral_num")).toString(), points);
    }
}

void TestDemoSchool::otherLessonsKeepEarlierRoutes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("from");
    // The live side's routes (here ones that name themselves) keep answering
    // the live lessons and unknown ones ("" for the demo's own answer).
    const QByteArray info = "/api/video/lessonInfo";
    // Each earlier route replies with a "from" field; the demo's own reply has none, so an empty
    // from means the demo answered.
    const QByteArray sheet = "/api/live/answerSheet";
    QTest::newRow("live lesson's record") << QByteArray("GET") << info << "live" << "live side";
    QTest::newRow("unknown lesson's record") << QByteArray("GET") << info << "" << "live side";
    QTest::newRow("live lesson's answer") << QByteArray("POST") << sheet << "live" << "live answers";
    QTest::newRow("unknown lesson's answer") << QByteArray("POST") << sheet << "" << "live answers";
    QTest::newRow("recorded lesson's record") << QByteArray("GET") << info << "recorded" << "";
    QTest::newRow("recorded lesson's answer") << QByteArray("POST") << sheet << "recorded" << "";
}

void TestDemoSchool::otherLessonsKeepEarlierRoutes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, kind);
    QFETCH(QString, from);
    ServedSchool served;
    QVERIFY(served.start({SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), QJsonObject{{QStringLiteral("from"), QStringLiteral("live side")}}),
                          SchoolRoute::json(QStringLiteral("/api/live/answerSheet"), QJsonObject{{QStringLiteral("from"), QStringLiteral("live answers")}})}));
    // An empty kind uses id 999 as a lesson the shipped data does not have.
    const QString lesson = kind.isEmpty() ? QStringLiteral("999") : served.lessonOfKind(kind).id;
    // GET sends the lesson id in the query and POST sends it in the JSON body.
    const QJsonObject reply = method == "GET" ? request(served.server.port(), method, path + "?lesson_id=" + lesson.toLatin1()).json()
                                              : request(served.server.port(), method, path, {{QStringLiteral("lesson_id"), lesson}}).json();
    QCOMPARE(reply.value(QStringLiteral("from")).toString(), from);
    // When the demo answers, it must also report status_code 200.
    if (from.isEmpty())
        QCOMPARE(reply.value(QStringLiteral("status_code")).toInt(), 200);
}

// The "APP下载" pop-up: the school names a picture it serves, a drawn code
// (not one flat colour) at the pop-up's proportions.
void TestDemoSchool::appDownloadPicture()
{
    ServedSchool served;
    QVERIFY(served.start(SchoolConf::defaultRoutes()));
    const SchoolServer &server = served.server;
    // The route path comes from SchoolConf under the name getAppImg.
    const QJsonObject reply = request(server.port(), "GET", SchoolConf::path(QStringLiteral("getAppImg")).toLatin1()).json();
    QCOMPARE(reply.value(QStringLiteral("status_code")).toInt(), 200);
    const QUrl picture(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("value")).toString());
    QCOMPARE(picture.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(picture.port(), int(server.port()));
    const Reply file = request(server.port(), "GET", picture.path().toLatin1());
    QCOMPARE(file.status, 200);
    QImage image;
    QVERIFY(image.loadFromData(file.body, "PNG"));
    // The pop-up shows it at 150 x 180.
    QCOMPARE(image.width() * 180, image.height() * 150);
    QSet<QRgb> colours;
    // Samples every third pixel in both directions; more than 8 distinct colours rules out a flat
    // fill.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    // Dark modules and white paper, each a good part of the picture.
    int dark = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Grey below 80 counts as dark and above 200 as light; the middle range counts as
            // neither.
            const int grey = qGray(image.pixel(x, y));
            dark += grey < 80 ? 1 : 0;
            light += grey > 200 ? 1 : 0;
        }
    }
    const int all = image.width() * image.height();
    // Each share must be above a fifth: a 300 x 360 picture has 108000 pixels, so each needs more
    // than 21600.
    QVERIFY2(dark > all / 5 && light > all / 5, qPrintable(QStringLiteral("%1 dark, %2 light of %3").arg(dark).arg(light).arg(all)));
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestDemoSchool)
#include "tst_demoschool.moc"
