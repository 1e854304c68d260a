/*
 * Carries messages both ways between pages and the client: toJS runs a script on a page, toBrowse
 * logs an incoming message and emits it again.
 */
#include "context/agency.h"

#include "core/logging.h"
#include "platform/cef/cefbridge.h"

#include <QWebEnginePage>

namespace zorv {

Agency::Agency(QObject *parent)
    : QObject(parent)
{
}

void Agency::toJS(QWebEnginePage *page, const QString &json)
{
    ZLOG << "IN TO JS";
    if (page)
        page->runJavaScript(platform::cef::localJsonScript(json));
    ZLOG << "OUT TO JS";
}

void Agency::toBrowse(QString msg)
{
    ZLOG << msg;
    emit receiveJson(msg);
}

} // namespace zorv
