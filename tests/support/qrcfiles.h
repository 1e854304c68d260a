#pragma once

// What the tree's .qrc files compile in, read from the source tree (build
// folders skipped), for the tests that check pictures against their sources.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// source file (absolute, clean) -> resource paths, from every .qrc of the tree.
inline QMap<QString, QStringList> resourcePathsBySource(const QString &sourceDir)
{
    static const QRegularExpression prefix(QStringLiteral(R"re(<qresource[^>]*prefix="([^"]*)")re"));
    static const QRegularExpression file(QStringLiteral(R"re(<file(?:\s+alias="([^"]*)")?\s*>([^<]+)</file>)re"));
    QMap<QString, QStringList> paths;
    QDirIterator it(sourceDir, {QStringLiteral("*.qrc")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString qrc = it.next();
        if (qrc.contains(QStringLiteral("/build")))
            continue;
        QFile in(qrc);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(in.readAll());
        const QDir folder = QFileInfo(qrc).dir();
        // Each <qresource> block with its prefix.
        const QStringList blocks = text.split(QStringLiteral("<qresource"));
        for (const QString &rest : blocks.mid(1)) {
            const QString block = QStringLiteral("<qresource") + rest;
            QString root = prefix.match(block).captured(1);
            if (!root.endsWith(QLatin1Char('/')))
                root += QLatin1Char('/');
            for (auto m = file.globalMatch(block); m.hasNext();) {
                const auto entry = m.next();
                const QString name = entry.captured(1).isEmpty() ? entry.captured(2) : entry.captured(1);
                paths[QDir::cleanPath(folder.absoluteFilePath(entry.captured(2).trimmed()))]
                    << QLatin1Char(':') + root + name;
            }
        }
    }
    return paths;
}

// Every resource path (":/prefix/name") the tree compiles in, once per entry.
inline QStringList compiledInResourcePaths(const QString &sourceDir)
{
    QStringList paths;
    for (const QStringList &some : resourcePathsBySource(sourceDir))
        paths << some;
    return paths;
}
