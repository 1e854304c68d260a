#include "cefview/qcefviewsettings.h"

#include <QDir>

const QCefViewSettings &QCefViewSettings::instance()
{
    static const QCefViewSettings settings;
    return settings;
}

QCefViewSettings::QCefViewSettings()
    // The working directory, not the program folder: that is where the helper
    // is looked for.
    : m_subprocessPath(QDir::current().filePath(QStringLiteral("zuzezovev")))
    , m_userAgent(QStringLiteral("QCefView/1.0 (Windows; en-us)"))
{
}
