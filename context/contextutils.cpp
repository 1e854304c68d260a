// Small functions the context offers the whole client.
#include "context/servercontext.h"

#include "platform/shell/desktopshell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace zorv {

QString ServerContext::maskUserName(const QString &name)
{
    // Names longer than five characters keep their first four and their last, with one star
    // between: "abcdefgh" becomes "abcd*h", and a six-character name loses only its fifth.
    if (name.size() > 5)
        return name.left(4) + QLatin1Char('*') + name.right(1);
    return name;
}

QString ServerContext::maskLongName(const QString &name)
{
    // The same mask with a higher threshold of eight characters or more, so a seven-character name
    // is shown whole.
    if (name.size() > 7)
        return name.left(4) + QLatin1Char('*') + name.right(1);
    return name;
}

QString ServerContext::maskPhone(const QString &phone)
{
    // Eleven or more characters keep the first three and last four, with four stars between:
    // "12345678901" becomes "123****8901".
    if (phone.size() >= 11)
        return phone.left(3) + QStringLiteral("****") + phone.right(4);
    return phone;
}

QString ServerContext::getFileVersion(const QString &path)
{
    // The build's version stands in for the executable's file version; like
    // the cache it fills, it is the program's own whatever path is given.
    Q_UNUSED(path)
    if (m_fileVersion.isEmpty())
        m_fileVersion = QStringLiteral(KAVOLO_VERSION);
    return m_fileVersion;
}

QString ServerContext::getShowVersion()
{
    const QStringList parts = getFileVersion().split(QLatin1Char('.'));
    QString shown;
    for (const QString &part : parts) {
        if (part != QLatin1String("0"))
            shown += part + QLatin1Char('.');
    }
    if (shown.endsWith(QLatin1Char('.')))
        shown.chop(1);
    return shown;
}

QString ServerContext::shortVersion(const QString &version)
{
    if (version.isEmpty())
        return version;
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() <= 3)
        return version;
    QString shortened = parts.at(0) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.last();
    // A trailing dot appears only when the last part is empty, as in "1.2.3." giving "1.2.".
    if (shortened.endsWith(QLatin1Char('.')))
        shortened.chop(1);
    return shortened;
}

QString ServerContext::appendTimeParam(const QString &url, const QString &key)
{
    const QString name = key.isEmpty() ? QStringLiteral("time") : key;
    // Seconds since the epoch, cut to 32 bits.
    const qint32 seconds = static_cast<qint32>(QDateTime::currentSecsSinceEpoch());
    // The parameter joins an existing query with '&' and otherwise starts one with '?': "a?x=1"
    // gives "a?x=1&time=<seconds>".
    const QChar separator = url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return url + separator + name + QLatin1Char('=') + QString::number(seconds);
}

void ServerContext::hideTaskBar()
{
    platform::shell::hideTaskBar();
}

void ServerContext::showTaskBar()
{
    platform::shell::showTaskBar();
}

quintptr ServerContext::findTrayToolbar()
{
    return platform::shell::findTrayToolbar();
}

void ServerContext::removeDeadTrayIcons(quintptr toolbar)
{
    platform::shell::removeDeadTrayIcons(toolbar);
}

} // namespace zorv
