#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;

namespace zorv {

// The web-channel object "agency": pages call toBrowse with JSON text.
class Agency : public QObject
{
    Q_OBJECT
public:
    explicit Agency(QObject *parent = nullptr);

    // Sends JSON text to a page's recvLocalJson, passed as a script string
    // literal so the text can never become script.
    static void toJS(QWebEnginePage *page, const QString &json);
    // The script that toJS runs.
    static QString recvLocalJsonScript(const QString &json);

public slots:
    void toBrowse(const QString &json);

signals:
    void receiveJson(const QString &json);
};

} // namespace zorv
