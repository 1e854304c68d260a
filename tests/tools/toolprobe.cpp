// Linked only into the test builds of the companion programs (<Tool>_testable:
// same main, same libraries). With KAVOLO_TEST_PROBE=<file> it lets a process
// test see and answer what the program does, without any branch in product code.
// One JSON object per line:
//
// - every window that is shown:  {"event":"shown","class":..,"name":..,"title":..}
// - every modal box, which it then answers:
//                                {"event":"modal","class":..,"title":..,"text":..,"buttons":[..]}
//   The answer is the button whose object name or text is KAVOLO_TEST_ANSWER;
//   without one, a message box's default button, else the button "BtnOk",
//   else the first button.
// - once the main window shows, the buttons named (object names, comma
//   separated) in KAVOLO_TEST_CLICKS are clicked in order:
//                                {"event":"clicked","name":..,"found":..}
//   An entry "name=text" waits until a visible, enabled button of that name
//   shows that text, then clicks it; the entries after it wait with it.
// - when the event loop ends:    {"event":"quit"}
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

QString probeFile()
{
    return qEnvironmentVariable("KAVOLO_TEST_PROBE");
}

void record(const QJsonObject &entry)
{
    QFile file(probeFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

QString boxText(QWidget *box)
{
    if (auto messageBox = qobject_cast<QMessageBox *>(box))
        return messageBox->text();
    if (auto label = box->findChild<QLabel *>(QStringLiteral("label_Txt")))
        return label->text();
    QStringList texts;
    const QList<QLabel *> labels = box->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}

QAbstractButton *chooseAnswer(QWidget *box, const QList<QAbstractButton *> &buttons)
{
    const QString wanted = qEnvironmentVariable("KAVOLO_TEST_ANSWER");
    for (QAbstractButton *button : buttons) {
        if (!wanted.isEmpty() && (button->objectName() == wanted || button->text() == wanted))
            return button;
    }
    if (auto messageBox = qobject_cast<QMessageBox *>(box)) {
        if (messageBox->defaultButton())
            return messageBox->defaultButton();
    }
    for (QAbstractButton *button : buttons) {
        if (button->objectName() == QLatin1String("BtnOk"))
            return button;
    }
    return buttons.isEmpty() ? nullptr : buttons.constFirst();
}

class ToolProbe : public QObject
{
public:
    explicit ToolProbe(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
        connect(&m_poll, &QTimer::timeout, this, &ToolProbe::poll);
        m_poll.start(50);
        connect(qApp, &QCoreApplication::aboutToQuit, this,
                [] { record({{QStringLiteral("event"), QStringLiteral("quit")}}); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                record({{QStringLiteral("event"), QStringLiteral("shown")},
                        {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                        {QStringLiteral("name"), widget->objectName()},
                        {QStringLiteral("title"), widget->windowTitle()}});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void poll()
    {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        if (!m_clicked && mainWindowShown())
            clickRequested();
        else if (m_clicked)
            clickPending();
    }

    void answer(QWidget *box)
    {
        if (m_answered == box)
            return;
        m_answered = box;
        const QList<QAbstractButton *> buttons = box->findChildren<QAbstractButton *>();
        QJsonArray names;
        for (QAbstractButton *button : buttons)
            names.append(button->objectName().isEmpty() ? button->text() : button->objectName());
        record({{QStringLiteral("event"), QStringLiteral("modal")},
                {QStringLiteral("class"), QString::fromLatin1(box->metaObject()->className())},
                {QStringLiteral("title"), box->windowTitle()},
                {QStringLiteral("text"), boxText(box)},
                {QStringLiteral("buttons"), names}});
        if (QAbstractButton *button = chooseAnswer(box, buttons))
            button->click();
        else if (auto dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
    }

    void clickRequested()
    {
        m_clicked = true;
        m_pending = qEnvironmentVariable("KAVOLO_TEST_CLICKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        clickPending();
    }

    static QAbstractButton *findButton(const QString &name)
    {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (auto button = window->findChild<QAbstractButton *>(name))
                return button;
        }
        return nullptr;
    }

    void clickPending()
    {
        while (!m_pending.isEmpty()) {
            const QString entry = m_pending.constFirst().trimmed();
            const int equals = entry.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? entry : entry.left(equals);
            QAbstractButton *button = findButton(name);
            if (equals >= 0
                && (!button || !button->isVisible() || !button->isEnabled() || button->text() != entry.mid(equals + 1)))
                return;
            m_pending.removeFirst();
            record({{QStringLiteral("event"), QStringLiteral("clicked")},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("found"), button != nullptr}});
            // Clicked from the event loop, not from this poll: a box that the
            // click opens runs its own loop, in which the poll must fire to answer it.
            if (button)
                QTimer::singleShot(0, button, [button] { button->click(); });
        }
    }

    static bool mainWindowShown()
    {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->isVisible() && !qobject_cast<QDialog *>(window))
                return true;
        }
        return false;
    }

    QTimer m_poll;
    QPointer<QWidget> m_answered;
    bool m_clicked = false;
    QStringList m_pending;
};

// Runs inside the application object's constructor, before main goes on.
void startProbe()
{
    if (probeFile().isEmpty())
        return;
    new ToolProbe(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
