#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;

namespace zorv {

// The web-channel object "agency": every page message passes through its
// signal receiveJson (from WebEngine pages through toBrowse, from Chromium
// views through their SigRecviceWebMsg), and the context hands it on to its
// listeners. One per process, owned by the context. GUI thread only.
class Agency : public QObject
{
    Q_OBJECT
public:
    explicit Agency(QObject *parent = nullptr);

    // Calls the page's recvLocalJson with the text, passed as an escaped
    // script string literal: the page gets the text unchanged and the text
    // can never become script.
    void toJS(QWebEnginePage *page, const QString &json);

public slots:
    void toBrowse(QString msg);

signals:
    void receiveJson(QString msg);
};

} // namespace zorv
