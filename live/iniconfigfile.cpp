#include "live/iniconfigfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

IniConfigFile::IniConfigFile() : IniConfigFile(defaultPath()) {}

IniConfigFile::IniConfigFile(const QString &path) : m_path(path)
{
    load();
}

QString IniConfigFile::defaultPath()
{
    // The file is written at process end, when the application object may be
    // gone already; the executable's own link gives the folder without it.
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    return QDir(dir).filePath(QStringLiteral("TRTStorageConfig.ini"));
}

bool IniConfigFile::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    QString section;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);

        const int open = line.indexOf('[');
        const int close = line.indexOf(']');
        if (open >= 0 && close >= 0) {
            // As many characters as the closing bracket's position less one:
            // exactly the name when the bracket starts the line.
            section = QString::fromUtf8(line.mid(open + 1, close - 1));
            continue;
        }
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals));
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (section.isEmpty() || key.isEmpty() || value.isEmpty())
            continue;
        Section &entries = m_sections[section];
        if (!entries.contains(key)) // the first entry of a key wins
            entries.insert(key, value);
    }
    return true;
}

bool IniConfigFile::setValue(const QString &section, const QString &key, const QString &value)
{
    m_sections[section][key] = value;
    return true;
}

bool IniConfigFile::save()
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (auto section = m_sections.cbegin(); section != m_sections.cend(); ++section) {
        text += '[' + section.key().toUtf8() + "]\n";
        for (auto entry = section->cbegin(); entry != section->cend(); ++entry)
            text += entry.key().toUtf8() + '=' + entry.value().toUtf8() + '\n';
    }
    file.write(text);
    return file.commit();
}
