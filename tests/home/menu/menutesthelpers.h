#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>


namespace kavolo::test {

// Records every setting stored through XmlOperation (its debug line
// "szKey: <key> ---- szValue: <value>"), as "<key>=<value>". QtTest installs
// its own message handler when it starts, so install() belongs in
// initTestCase; the recorder passes every message on to that handler.
class StoredSettings
{
public:
    ~StoredSettings();
    void install();
    QStringList take();
};

// Stands in for the desktop's browser.
class UrlLog : public QObject
{
    Q_OBJECT
public:
    UrlLog();
    QStringList urls;
public slots:
    void openUrl(const QUrl &url) { urls << url.toString(); }
};

// config/<key> of kavolo.ini beside the test, as a fresh reader sees it.
QString configValue(const QString &key);
// Sets config/<key> (a null value removes it).
void setConfigValue(const QString &key, const QString &value);

} // namespace kavolo::test
