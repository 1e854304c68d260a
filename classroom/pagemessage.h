#pragma once

#include <QJsonObject>

class QCefWebView;

namespace zorv {

// Hands a JSON object, as compact text, to the page of `view` (its
// recvLocalJson function). Nothing for a null view.
void sendJsonToPage(QCefWebView *view, const QJsonObject &message);

// The page message that reports points won: {"oper":"lesson-asset", ...}.
QJsonObject lessonAssetMessage(const QString &integralNum);

} // namespace zorv
