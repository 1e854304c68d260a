/*
 * Holds the fixed list of executable names and maps a Windows executable name to its Linux form.
 */
#include "core/programnames.h"

namespace zorv {

const QStringList &programNames()
{
    static const QStringList names{
        QStringLiteral("kavolo"),      QStringLiteral("Sendrow"),       QStringLiteral("Swaplet"),
        QStringLiteral("zorvInstall"), QStringLiteral("zorvUnInstall"), QStringLiteral("quenbrix"),
    };
    return names;
}

QString linuxProgramName(const QString &windowsName)
{
    static const QString kSuffix = QStringLiteral(".exe");
    // The size check keeps a bare ".exe" unchanged instead of returning an empty name.
    // "kavolo.EXE" becomes "kavolo".
    if (windowsName.size() > kSuffix.size() && windowsName.endsWith(kSuffix, Qt::CaseInsensitive))
        return windowsName.left(windowsName.size() - kSuffix.size());
    return windowsName;
}

bool isProgramName(const QString &fileName)
{
    return programNames().contains(fileName);
}

} // namespace zorv
