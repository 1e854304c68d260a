#include "pagemessage.h"

#include <QJsonDocument>
#include <QWebEngineView>

#include "agency.h"
#include "qcefwebview.h"

namespace zorv {

void sendJsonToPage(QCefWebView *view, const QJsonObject &message)
{
    if (!view)
        return;
    QWebEngineView *engine = view->engineView();
    if (!engine)
        return;
    Agency::toJS(engine->page(), QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject lessonAssetMessage(const QString &integralNum)
{
    return QJsonObject{{QStringLiteral("oper"), QStringLiteral("lesson-asset")},
                       {QStringLiteral("integral_num"), integralNum}};
}

} // namespace zorv
