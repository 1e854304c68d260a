#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

class QKeyEvent;
class QWebChannel;

namespace zorv {

// The "agency" object that one WebEngine view gives its page: it takes page
// messages only while the view shows a page of the school's own addresses
// and hands them to the context's web-channel object; anything else is
// logged and dropped. GUI thread only.
class WebViewAgency : public QObject
{
    Q_OBJECT
public:
    explicit WebViewAgency(QWebEngineView *view);

public slots:
    void toBrowse(QString msg);

private:
    QPointer<QWebEngineView> m_view;
};

// The client's WebEngine view (the open-course page): registered with the page
// dispatcher while it lives, no context menu, input-method text, no new
// windows. Escape goes nowhere.
class WebView : public QWebEngineView
{
public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    QWebChannel *m_channel = nullptr;
};

} // namespace zorv
