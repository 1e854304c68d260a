#pragma once

#include <QByteArray>
#include <QString>

namespace kavolo::test {

class SchoolServer;

// What every test program of a lesson frame (live, recorded, replay) sets up
// once: the program log started afresh, the school server listening, and the
// process context with the server's conf.json and school hosts, the pupil's
// login token `token`, an effects folder beside the program, and the media
// back end set up as the client's main sets it up. False when
// the server does not listen or the folder cannot be made.
bool startLessonContext(SchoolServer &server, const QString &token);

// The lesson clips `server` serves: made once in the folder "static" beside
// the program (a later run finds them there). False with ffmpeg's complaint
// in *error when a clip cannot be made.
enum LessonMedia { RecordedMedia = 1, LiveMedia = 2 };
bool serveLessonMedia(SchoolServer &server, int media, QString *error);

// What each test of a lesson frame starts from: no play records, speed 1, a
// normal screen, rate 2 and sound 40.
void resetLessonContext();

// The style sheet the client applies to the whole application at start
// (empty when the resource cannot be read).
QString clientStyleSheet();

// The program log written since `start` (a byte offset of log.txt), and its
// size now; both flush the log first.
QByteArray logSince(qint64 start);
qint64 logSize();
// Waits (events flowing) until the log written since `start` holds `line`:
// proof that the code path writing it has run.
bool waitForLog(qint64 start, const QByteArray &line, int timeoutMs = 30000);

} // namespace kavolo::test
