/*
 * Serializes a JSON object as compact UTF-8 text for a web view's page, and builds the
 * lesson-asset message that carries the points count as text.
 */
#include "classroom/pagemessage.h"

#include <QJsonDocument>

#include "cefview/qcefwebview.h"

namespace zorv {

void sendJsonToPage(QCefWebView *view, const QJsonObject &message)
{
    if (!view)
        return;
    view->sendJsonToWeb(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject lessonAssetMessage(const QString &integralNum)
{
    return QJsonObject{{QStringLiteral("oper"), QStringLiteral("lesson-asset")},
                       {QStringLiteral("integral_num"), integralNum}};
}

} // namespace zorv
