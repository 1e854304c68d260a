#pragma once

#include <QJsonObject>
#include <QString>

namespace kavolo::test {

class SchoolServer;

// Files and context shared by the in-class dialog tests.
namespace classroom {

// Effects/ in the test's program folder (where the dialogs look for it).
QString effectsDir();
// Runs ffmpeg with `arguments` after "-y -v error"; true when it succeeded.
bool runFfmpeg(const QStringList &arguments);
// Writes the two effect animations (`frames` frames at 25 per second, played
// once) and the three sounds into effectsDir(); true when all were made.
bool makeEffectFiles(int frames = 6);
// Removes the effect animations, keeping the sounds.
void removeEffectAnimations();

// Points the process-wide context at `server`: conf.json URL table, school
// hosts, the login token "tok", the lesson "123" / course "c" / lesson token
// "t" with `playType`, and effectsDir().
void setUpContext(const SchoolServer &server, int playType);
void setPlayType(int playType);

// The stand-in school page: its recvLocalJson posts every text it is given to
// /page-bridge/received on the same server.
void addPageStandIn(SchoolServer &server);
QString pageStandInPath();

// An answer-sheet message.
QString sheetMessage(int questionType, int seconds, const QStringList &values, const QStringList &rightValues,
                     const QStringList &names = {}, const QString &sheetId = QStringLiteral("5"));

} // namespace classroom
} // namespace kavolo::test
