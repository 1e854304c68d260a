#pragma once

#include <QString>

namespace zorv {

// The current theme: pictures come from Theme/<name>/ beside the program when
// the theme has them, otherwise from the compiled-in ":/icon/playres/".
// Fixed at first use for the rest of the process. GUI thread only.
class QThemePath
{
public:
    static QThemePath *instance();

    void setThemeName(const QString &name);
    QString themeDir();
    QString resourcePath(const QString &name, const QString &extension);

    QString name;
    QString dir;

private:
    QThemePath() = default;
    void ensureSeparator();
};

} // namespace zorv
