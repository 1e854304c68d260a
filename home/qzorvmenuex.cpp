/*
 * Builds the account drop-down panel from its form and gives each of its five buttons a 20×20
 * theme icon. A click on any button is re-emitted as the panel's matching signal, and nothing else
 * happens here.
 */
#include "home/qzorvmenuex.h"
#include "ui_qzorvmenuex.h"

#include "context/qthemepath.h"

#include <QIcon>

namespace zorv {

// The panel is always built without a parent: the account menu takes it over
// as its widget action's default widget.
QZorvMenuEx::QZorvMenuEx(QWidget *)
    : QWidget(nullptr)
    , ui(new Ui::QZorvMenuEx)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // Pairs each button with the base name of its theme picture, so one loop sets every icon. A
    // new entry needs both a button in the form and a png of that name in the theme.
    const struct
    {
        QPushButton *button;
        const char *picture;
    } entries[] = {
        {ui->btn_systemsetting, "systemsetting"},
        {ui->btn_shiftaccount, "shiftaccount"},
        {ui->btn_helpcenter, "helpcenter"},
        {ui->btn_feedback, "feedback"},
        {ui->btn_aboutus, "aboutus"},
    };
    QThemePath *theme = QThemePath::instance();
    for (const auto &entry : entries) {
        entry.button->setIconSize(QSize(20, 20));
        entry.button->setIcon(
            QIcon(theme->resourcePath(QString::fromLatin1(entry.picture), QStringLiteral("png"))));
    }

    // These are signal-to-signal connections: a click is re-emitted directly, so listeners connect
    // only to the panel and never to the buttons.
    connect(ui->btn_systemsetting, &QPushButton::clicked, this, &QZorvMenuEx::SigBtnSystemsetting);
    connect(ui->btn_shiftaccount, &QPushButton::clicked, this, &QZorvMenuEx::SigBtnShiftaccount);
    connect(ui->btn_helpcenter, &QPushButton::clicked, this, &QZorvMenuEx::SigBtnHelpcenter);
    connect(ui->btn_feedback, &QPushButton::clicked, this, &QZorvMenuEx::SigBtnFeedback);
    connect(ui->btn_aboutus, &QPushButton::clicked, this, &QZorvMenuEx::SigBtnAboutus);
}

QZorvMenuEx::~QZorvMenuEx()
{
    delete ui;
}

} // namespace zorv
