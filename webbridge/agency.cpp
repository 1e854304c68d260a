#include "agency.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>

namespace zorv {

Agency::Agency(QObject *parent)
    : QObject(parent)
{
}

QString Agency::recvLocalJsonScript(const QString &json)
{
    // A one-element JSON array is a valid script literal for any text; strip
    // the brackets to get the quoted, escaped string.
    const QByteArray array = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    return QStringLiteral("recvLocalJson(%1);").arg(literal);
}

void Agency::toJS(QWebEnginePage *page, const QString &json)
{
    if (page)
        page->runJavaScript(recvLocalJsonScript(json));
}

void Agency::toBrowse(const QString &json)
{
    emit receiveJson(json);
}

} // namespace zorv
