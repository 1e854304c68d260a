// The account button's drop-down panel: its form, the theme's icons with the
// compiled-in ones where the theme lacks a picture, and one signal per click.
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "home/qzorvmenuex.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using zorv::QZorvMenuEx;

namespace {

// One row per menu button: its object name, its caption, the base name of its theme picture, and
// the signal a click must emit.
struct Entry
{
    const char *object;
    const char *text;
    const char *picture;
    void (QZorvMenuEx::*signal)();
};

// Listed top to bottom; form() and oneClickOneSignal index the buttons by this order.
const Entry kEntries[] = {
    {"btn_systemsetting", " 系统设置", "systemsetting", &QZorvMenuEx::SigBtnSystemsetting},
    {"btn_shiftaccount", " 切换账号", "shiftaccount", &QZorvMenuEx::SigBtnShiftaccount},
    {"btn_helpcenter", " 帮助中心", "helpcenter", &QZorvMenuEx::SigBtnHelpcenter},
    {"btn_feedback", " 我要反馈", "feedback", &QZorvMenuEx::SigBtnFeedback},
    {"btn_aboutus", " 关于我们", "aboutus", &QZorvMenuEx::SigBtnAboutus},
};

// A picture the compiled-in icons never are: one flat red square.
QImage themePicture()
{
    // 20x20 matches the buttons' icon size, so the rendered icon can be compared with it without
    // scaling.
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    return image;
}

QImage iconImage(const QPushButton *button)
{
    // Renders the icon at 20x20 and converts it to ARGB32, so QImage equality compares images of
    // the same format.
    return button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestQZorvMenuEx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The theme folder is read once per process: fill it before first use.
        const QString dir = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("Theme/") + zorv::ServerContext::instance()->getTheme());
        // Removes leftovers, so the folder holds only the pictures written below.
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        for (const Entry &entry : kEntries) {
            // feedback.png is left out, so themeIcons can see the compiled-in fallback for that
            // one entry.
            if (QByteArray(entry.picture) != "feedback")
                QVERIFY(themePicture().save(QDir(dir).filePath(QString::fromLatin1(entry.picture) + ".png")));
        }
        // The theme path singleton must resolve to this folder, with a trailing slash.
        QCOMPARE(zorv::QThemePath::instance()->themeDir(), dir + QLatin1Char('/'));
    }

    void form()
    {
        QZorvMenuEx panel;
        QCOMPARE(panel.objectName(), QStringLiteral("QZorvMenuEx"));
        // Minimum and maximum agree, so the panel is fixed at 180x240.
        QCOMPARE(panel.minimumSize(), QSize(180, 240));
        QCOMPARE(panel.maximumSize(), QSize(180, 240));
        QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(panel.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        // No parent: the panel is a window of its own.
        QVERIFY(!panel.parentWidget());

        auto menu = panel.findChild<QWidget *>(QStringLiteral("widget_menu"));
        QVERIFY(menu && menu->layout());
        QCOMPARE(menu->layout()->spacing(), 3);
        const QMargins margins = menu->layout()->contentsMargins();
        QCOMPARE(margins.left(), 36);
        QCOMPARE(margins.top(), 25);
        QCOMPARE(margins.bottom(), 20);

        // Order is checked twice: the findChildren list against the table, and each button's index
        // in the layout.
        const auto buttons = menu->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // Top to bottom in the table's order.
            QCOMPARE(buttons.at(i)->objectName(), QString::fromLatin1(kEntries[i].object));
            QCOMPARE(buttons.at(i)->text(), QString::fromUtf8(kEntries[i].text));
            QCOMPARE(buttons.at(i)->size(), QSize(116, 30));
            QCOMPARE(buttons.at(i)->iconSize(), QSize(20, 20));
            QCOMPARE(menu->layout()->indexOf(buttons.at(i)), i);
        }
    }

    // The theme lacks feedback.png only: that entry alone shows the compiled-in icon.
    void themeIcons()
    {
        QZorvMenuEx panel;
        const QImage theme = themePicture();
        for (const Entry &entry : kEntries) {
            auto button = panel.findChild<QPushButton *>(QString::fromLatin1(entry.object));
            QVERIFY(button && !button->icon().isNull());
            const QImage shown = iconImage(button);
            if (QByteArray(entry.picture) == "feedback") {
                // The fallback must differ from the red square and must equal the resource picture
                // scaled to 20x20.
                QVERIFY2(shown != theme, entry.object);
                QImage builtIn(QStringLiteral(":/icon/playres/feedback.png"));
                QVERIFY(!builtIn.isNull());
                QCOMPARE(shown, builtIn.scaled(20, 20).convertToFormat(QImage::Format_ARGB32));
            } else {
                QVERIFY2(shown == theme, entry.object);
            }
        }
    }

    void oneClickOneSignal_data()
    {
        QTest::addColumn<int>("entry");
        // One data row per table entry, named after its object name.
        for (int i = 0; i < 5; ++i)
            QTest::newRow(kEntries[i].object) << i;
    }

    void oneClickOneSignal()
    {
        QFETCH(int, entry);
        QZorvMenuEx panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // One spy per signal, created before the click. shared_ptr is used because QSignalSpy is a
        // QObject and cannot be copied into a QList.
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (const Entry &e : kEntries)
            spies << std::make_shared<QSignalSpy>(&panel, e.signal);
        auto button = panel.findChild<QPushButton *>(QString::fromLatin1(kEntries[entry].object));
        QTest::mouseClick(button, Qt::LeftButton);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(spies.at(i)->count(), i == entry ? 1 : 0);
        QTest::mouseClick(button, Qt::LeftButton);
        // A second click adds exactly one more emission, giving 2.
        QCOMPARE(spies.at(entry)->count(), 2);
    }
};

QTEST_MAIN(TestQZorvMenuEx)
#include "tst_qzorvmenuex.moc"
