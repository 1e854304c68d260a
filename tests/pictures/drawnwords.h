#pragma once

// The pictures drawn with words in them, and the words each carries. The
// picture test checks the table against the drawing sources (the contest
// pictures' script, the SVG sources' <text> elements), so a word drawn into a
// picture is always listed here, and that every listed word is Chinese.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "qrcfiles.h"
#include <QVector>

namespace kavolo::test {

struct DrawnWords
{
    QString picture; // resource path
    QStringList words;
};

// The product's name on the installer's banners: a name, spelled as the
// product spells it.
inline const QString kProductName = QStringLiteral("Vantrel");

inline QVector<DrawnWords> drawnWords()
{
    return {
        {QStringLiteral(":/icon/playres/score.png"), {QStringLiteral("积分")}},
        {QStringLiteral(":/icon/playres/openBox_tied.png"), {QStringLiteral("开宝箱")}},
        {QStringLiteral(":/icon/playres/PK_titile.png"), {QStringLiteral("团队对抗")}},
        {QStringLiteral(":/icon/playres/PK_VS.png"), {QStringLiteral("对")}},
        {QStringLiteral(":/zorvInstall/Resources/install.jpg"), {kProductName}},
        {QStringLiteral(":/zorvUninstall/Resources/uninstall.jpg"), {kProductName}},
        {QStringLiteral(":/zorvUninstall/Resources/uninstallSucc.jpg"), {kProductName}},
    };
}

// The words of a drawn text: runs of letters (Latin or Chinese); digits and
// signs ("0" … "9", "+") are not words.
inline QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral(R"re([A-Za-z\x{4E00}-\x{9FFF}]+)re"));
    QStringList words;
    for (auto m = word.globalMatch(text); m.hasNext();)
        words << m.next().captured(0);
    return words;
}

// resource path -> words, as the drawing sources write them.
inline QMap<QString, QStringList> wordsInDrawingSources(const QString &sourceDir)
{
    const QMap<QString, QStringList> resources = resourcePathsBySource(sourceDir);
    QMap<QString, QStringList> found;
    auto note = [&](const QString &source, const QStringList &words) {
        if (words.isEmpty())
            return;
        for (const QString &path : resources.value(QDir::cleanPath(source)))
            found[path] << words;
    };

    // The contest pictures' script: draw NAME COLOUR SIZE "$(text WORDS ...)",
    // "$(words WORDS ...)" or
    // "...drawtext=...:text=WORDS:...".
    const QString contest = sourceDir + QStringLiteral("/classroom/resources/drawcontestpictures.sh");
    QFile script(contest);
    if (script.open(QIODevice::ReadOnly)) {
        static const QRegularExpression draw(QStringLiteral(R"re(^\s*draw\s+"?([^\s"]+)"?\s+(.*)$)re"));
        static const QRegularExpression textCall(QStringLiteral(R"re(\$\((?:text|words)\s+"?([^"\s]+)"?)re"));
        static const QRegularExpression drawText(QStringLiteral(R"re(:text='?([^:']+)'?:)re"));
        const QStringList lines = QString::fromUtf8(script.readAll()).replace(QStringLiteral("\\\n"), QString()).split(
            QLatin1Char('\n'));
        for (const QString &line : lines) {
            const auto call = draw.match(line);
            if (!call.hasMatch())
                continue;
            QStringList words;
            for (auto m = textCall.globalMatch(call.captured(2)); m.hasNext();)
                words << wordsOf(m.next().captured(1));
            for (auto m = drawText.globalMatch(call.captured(2)); m.hasNext();)
                words << wordsOf(m.next().captured(1));
            note(sourceDir + QStringLiteral("/classroom/resources/icon/playres/") + call.captured(1), words);
        }
    }

    // SVG sources: the <text> elements, rendered beside the source with the
    // same name (NAME.svg -> NAME.png or NAME.jpg).
    static const QRegularExpression svgText(QStringLiteral(R"re(<text[^>]*>([^<]*)</text>)re"));
    QDirIterator it(sourceDir, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString svg = it.next();
        const QString relative = QDir(sourceDir).relativeFilePath(svg);
        if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1String("tests/"))
            || relative.startsWith(QLatin1String("schoolserver/")))
            continue;
        QFile in(svg);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        QStringList words;
        for (auto m = svgText.globalMatch(QString::fromUtf8(in.readAll())); m.hasNext();)
            words << wordsOf(m.next().captured(1));
        const QString base = svg.left(svg.size() - 4);
        for (const char *suffix : {".png", ".jpg"})
            note(base + QLatin1String(suffix), words);
    }
    return found;
}

} // namespace kavolo::test
