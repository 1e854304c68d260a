// The yardstick of the start-up bench: a program that only shows a page view.
// It notes its first paint as the client's test build does (a "watchPainted"
// line in $KAVOLO_TEST_PROBE, on the wall clock), so run.sh measures both alike.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QWebEngineView>

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window) : m_window(window) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The view itself or the child drawn inside it, as the probe counts a window on screen.
        if (m_window && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_window = nullptr;
            QFile note(qEnvironmentVariable("KAVOLO_TEST_PROBE"));
            if (note.open(QIODevice::WriteOnly | QIODevice::Append))
                note.write(R"({"event":"watchPainted","watched":"QWebEngineView","epoch":)"
                           + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "}\n");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
};

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    FirstPaint firstPaint(&view);
    app.installEventFilter(&firstPaint);
    view.setUrl(QUrl(QStringLiteral("about:blank")));
    view.resize(450, 600);
    view.show();
    return app.exec();
}
