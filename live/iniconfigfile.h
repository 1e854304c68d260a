#pragma once

#include <QMap>
#include <QString>

// A small INI document: sections of key=value lines, UTF-8 on disk. Sections
// and keys keep their ordering by UTF-16 code units.
class IniConfigFile
{
public:
    using Section = QMap<QString, QString>;

    // The settings file of the real-time layer beside the program; loaded at once.
    IniConfigFile();
    // Any other file; loaded at once.
    explicit IniConfigFile(const QString &path);

    // True when the file could be read.
    bool load();
    // Stores the value, replacing an older one; always true.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // Writes the whole document through a temporary file renamed into place;
    // false (and the old file intact) when that fails.
    bool save();

    QString path() const { return m_path; }
    const QMap<QString, Section> &sections() const { return m_sections; }

    // TRTStorageConfig.ini in the folder of the running program.
    static QString defaultPath();

private:
    QString m_path;
    QMap<QString, Section> m_sections;
};
