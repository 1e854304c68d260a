/*
 * Checks the uuid and the URL extension that name an effect resource file and joins them into
 * <uuid>.<ext>, returning empty when either part breaks its rule.
 */
#include "core/effectname.h"

#include <QRegularExpression>
#include <QUrl>

namespace zorv {

bool isSafeEffectName(const QString &uuid)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    return pattern.match(uuid).hasMatch();
}

QString effectExtension(const QString &url)
{
    const QString path = QUrl(url).path();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder: /a.b/c gives no extension, while /a/c.png
    // gives png.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return QString();
    const QString extension = path.mid(dot + 1);
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9]{1,8}\\z"));
    return pattern.match(extension).hasMatch() ? extension : QString();
}

QString effectFileName(const QString &uuid, const QString &url)
{
    const QString extension = effectExtension(url);
    if (!isSafeEffectName(uuid) || extension.isEmpty())
        return QString();
    return uuid + QLatin1Char('.') + extension;
}

} // namespace zorv
