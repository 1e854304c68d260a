/*
 * Builds, writes, reads and removes the client's desktop entries. Writing quotes the program path
 * as an Exec argument and then escapes it as a value. Reading undoes the two steps in reverse
 * order, with `unescapeValue` followed by `firstArgument`. `removeEntryFor` reads an entry back
 * this way and deletes it only when it starts kavolo in the given folder.
 */
#include "tools/setup/vantrellauncher.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zorv::launcher {

namespace {

const QString kEntryName = QStringLiteral("Vantrel.desktop");

// Escapes for a string value of a desktop entry.
QString escapeValue(QString text)
{
    // The backslash is escaped first, so the backslashes added by the later replacements are not
    // doubled again.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

// One quoted argument of an Exec line: inside double quotes ", `, $ and \ take
// a backslash; "%" is doubled because it starts a field code.
QString quoteArgument(QString text)
{
    QString quoted;
    // "/x$y/kavolo" becomes "/x\$y/kavolo" in quotes; `escapeValue` then writes the backslash as
    // "\\". Reading back gives "/x\$y/kavolo" again, and `firstArgument` gives "/x$y/kavolo".
    for (const QChar c : qAsConst(text)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString unescapeValue(const QString &value)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            text += c;
            continue;
        }
        // "\s" stands for a space in desktop entries; any other escaped character is taken as it
        // is.
        const QChar next = value.at(++i);
        if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (next == QLatin1Char('s'))
            text += QLatin1Char(' ');
        else
            text += next;
    }
    return text;
}

// The first argument of an Exec command line (after value unescaping).
QString firstArgument(const QString &command)
{
    const QString line = command.trimmed();
    // An unquoted command ends at its first space; "%%" stands for one "%".
    if (!line.startsWith(QLatin1Char('"')))
        return line.section(QLatin1Char(' '), 0, 0).replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString argument;
    for (int i = 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            return argument;
        // Inside quotes, a backslash takes the next character literally, so an escaped quote does
        // not end the argument.
        if (c == QLatin1Char('\\') && i + 1 < line.size())
            argument += line.at(++i);
        else if (c == QLatin1Char('%') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('%'))
            argument += line.at(++i);
        else
            argument += c;
    }
    // An argument whose closing quote is missing counts as no argument.
    return QString();
}

} // namespace

QString applicationsEntry()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)).filePath(kEntryName);
}

QString desktopEntry()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).filePath(kEntryName);
}

QByteArray entryText(const QString &installDir)
{
    // The program is always "kavolo" directly inside the install folder; `removeEntryFor` looks
    // for the same name.
    const QString program = QDir(installDir).filePath(QStringLiteral("kavolo"));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Vantrel\n");
    // The path goes through `quoteArgument` first and `escapeValue` second; `entryProgram` must
    // undo them in the opposite order.
    text += QStringLiteral("Exec=") + escapeValue(quoteArgument(program)) + QLatin1Char('\n');
    // Path is the working folder of the started program.
    text += QStringLiteral("Path=") + escapeValue(installDir) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

bool writeEntry(const QString &path, const QString &installDir)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "cannot write" << path << file.errorString();
        return false;
    }
    file.write(entryText(installDir));
    if (!file.commit()) {
        qDebug() << "cannot write" << path << file.errorString();
        return false;
    }
    // Desktops start launchers from the desktop folder only when they are executable.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    return true;
}

QString entryProgram(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    bool inMainGroup = false;
    while (!file.atEnd()) {
        // Lines from other groups are skipped; the first Exec line of the main group wins.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inMainGroup && line.startsWith(QLatin1String("Exec="))) {
            // `mid(5)` skips "Exec=". A key written with spaces around "=" is not matched, and the
            // entry then counts as having no program.
            return firstArgument(unescapeValue(line.mid(5)));
        }
    }
    return QString();
}

bool removeEntryFor(const QString &path, const QString &programFolder)
{
    const QFileInfo info(path);
    // A link whose target is gone still counts, so a broken launcher can be removed.
    if (!info.exists() && !info.isSymLink())
        return false;
    const QString program = entryProgram(path);
    // `cleanPath` drops "." and doubled slashes, so the parent folder compares by name.
    const QFileInfo named(QDir::cleanPath(program));
    // The folder may be named through a link; the program itself may already be gone.
    const bool ours = !program.isEmpty() && named.fileName() == QLatin1String("kavolo")
                      && !QFileInfo(programFolder).canonicalFilePath().isEmpty()
                      && QFileInfo(named.path()).canonicalFilePath() == QFileInfo(programFolder).canonicalFilePath();
    // `canonicalFilePath` is empty for a folder that does not exist. The `isEmpty` test keeps two
    // missing folders from counting as the same, so the entry is kept whenever `programFolder` is
    // gone.
    if (!ours) {
        qDebug() << "launcher" << path << "starts" << program << "- not ours, kept";
        return false;
    }
    return QFile::remove(path);
}

} // namespace zorv::launcher
