// Every picture the client and its companion programs show: each path that
// the code, the forms and the style sheets name is compiled in and loads, and
// no compiled-in picture is a flat box of one colour (the stand-ins that the
// drawn pictures replaced). The named paths are collected from the source tree
// at test time, so a new one is checked without upkeep here. The control bars'
// style builders put their picture names together at run time: they are run
// in every state and both looks, and every picture their sheets name is
// checked the same way. The pictures drawn with words carry Chinese words only.
#include <QtTest>

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include "context/servercontext.h"
#include "drawnwords.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/playerstyle.h"
#include "testsupport.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAllResources()
{
    Q_INIT_RESOURCE(app);
    Q_INIT_RESOURCE(home);
    Q_INIT_RESOURCE(classroom);
    Q_INIT_RESOURCE(commonwidgets);
    Q_INIT_RESOURCE(playback);
    Q_INIT_RESOURCE(live);
    Q_INIT_RESOURCE(lesson);
    Q_INIT_RESOURCE(lessontitle);
    Q_INIT_RESOURCE(opencourse);
    Q_INIT_RESOURCE(swaplet);
    Q_INIT_RESOURCE(zorvinstall);
    Q_INIT_RESOURCE(zorvuninstall);
}

namespace {

const QString kSourceDir = QStringLiteral(KAVOLO_SOURCE_DIR);
const QString kBuiltIn = QStringLiteral(":/icon/playres/");
const QStringList kPictureSuffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("gif"),
                                   QStringLiteral("ico")};

// Pictures whose names the code puts together at run time from pieces, so no
// full name appears in the sources.
QStringList builtFromPieces()
{
    QStringList names;
    // The home window's title bar: each button's picture and its "-hover" twin.
    for (const char *button : {"min", "max", "restore", "close", "left", "right", "refresh"}) {
        names << QString::fromLatin1(button) + QStringLiteral(".png");
        names << QString::fromLatin1(button) + QStringLiteral("-hover.png");
    }
    // The title bar's logo, the account menu's entries, the download button.
    for (const char *picture : {"logo", "app", "systemsetting", "shiftaccount", "helpcenter", "feedback", "aboutus"})
        names << QString::fromLatin1(picture) + QStringLiteral(".png");
    // The treasure box's digits and the team frames of the contest windows.
    for (int digit = 0; digit <= 9; ++digit)
        names << QStringLiteral("Num_%1.png").arg(digit);
    names << QStringLiteral("PK_ourTeam.png") << QStringLiteral("PK_theirTeam.png");
    QStringList paths;
    for (const QString &name : qAsConst(names))
        paths << kBuiltIn + name;
    return paths;
}

bool skippedFolder(const QString &relative)
{
    // Tests, build trees, the stand-in school's pages and the drawing tools
    // name files that no program window shows.
    static const QStringList skipped{QStringLiteral("tests/"), QStringLiteral("build"), QStringLiteral("schoolserver/"),
                                     QStringLiteral("bench/"), QStringLiteral(".git/"), QStringLiteral("scripts/")};
    for (const QString &folder : skipped) {
        if (relative.startsWith(folder))
            return true;
    }
    return relative.contains(QStringLiteral("/resources/draw"))
           || relative.contains(QStringLiteral("/Resources/draw"));
}

// file (relative to the source tree) -> resource paths it names.
QMap<QString, QSet<QString>> namedPictures()
{
    // A full resource path: ":/icon/playres/close.png", "url(:/zorvInstall/Resources/install.jpg)";
    // not the tail of a web address ("http://host/a.png").
    static const QRegularExpression fullPath(
        QStringLiteral(R"re((?:(?<![A-Za-z])|(?<=qrc)):(/[A-Za-z0-9_.\-][A-Za-z0-9_.\-/]*\.(?:png|jpg|gif|ico)))re"));
    // A theme lookup with the name and extension spelled out, possibly behind a
    // choice: resourcePath(cond ? QStringLiteral("a") : QStringLiteral("b"), QStringLiteral("png")).
    static const QRegularExpression themeLookup(
        QStringLiteral(R"re(resourcePath\(([^;]*?),\s*QStringLiteral\("(png|jpg|gif|ico)"\)\))re"));
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\("([A-Za-z0-9_\-]+)"\))re"));
    // A bare PNG name in a file that puts names into ":/icon/playres/%1", or
    // hands them to the contest windows' teamFrame, which does (its
    // animations come from the program folder's Effects/ instead).
    static const QRegularExpression bareName(QStringLiteral(R"re("([A-Za-z0-9_\-]+\.png)")re"));

    // The helpers that take a picture's name and look it up in the theme:
    // themed("name"[, "ext"]) and themePictureSheet, setButtonIMG and
    // SetBtnStyleSheet (the last with its "-hover" twin) with literal names;
    // not their own definitions.
    static const QRegularExpression themedCall(
        QStringLiteral(R"re(\bthemed\("([A-Za-z0-9_\-]+)"(?:,\s*"(png|jpg|gif|ico)")?\))re"));
    static const QRegularExpression nameCall(
        QStringLiteral(R"re(\b(themePictureSheet|setButtonIMG|SetBtnStyleSheet)\(([^;]*)\);)re"));

    QMap<QString, QSet<QString>> named;
    const QDir root(kSourceDir);
    QDirIterator it(kSourceDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                                 QStringLiteral("*.qss")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (skippedFolder(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QSet<QString> paths;
        for (auto m = fullPath.globalMatch(text); m.hasNext();)
            paths << QStringLiteral(":") + m.next().captured(1);
        for (auto m = themeLookup.globalMatch(text); m.hasNext();) {
            const auto call = m.next();
            // A name put together from pieces is in the table of those.
            if (call.captured(1).contains(QLatin1Char('+')))
                continue;
            for (auto n = literal.globalMatch(call.captured(1)); n.hasNext();)
                paths << kBuiltIn + n.next().captured(1) + QLatin1Char('.') + call.captured(2);
        }
        for (auto m = themedCall.globalMatch(text); m.hasNext();) {
            const auto call = m.next();
            const QString extension = call.captured(2).isEmpty() ? QStringLiteral("png") : call.captured(2);
            paths << kBuiltIn + call.captured(1) + QLatin1Char('.') + extension;
        }
        for (auto m = nameCall.globalMatch(text); m.hasNext();) {
            const auto call = m.next();
            // A definition's parameter list, not a call.
            if (call.captured(2).contains(QLatin1String("const ")) || call.captured(2).contains(QLatin1String(" *")))
                continue;
            for (auto n = literal.globalMatch(call.captured(2)); n.hasNext();) {
                const QString name = n.next().captured(1);
                paths << kBuiltIn + name + QStringLiteral(".png");
                if (call.captured(1) == QLatin1String("SetBtnStyleSheet"))
                    paths << kBuiltIn + name + QStringLiteral("-hover.png");
            }
        }
        if (text.contains(QStringLiteral(":/icon/playres/%")) || text.contains(QStringLiteral("teamFrame("))) {
            for (auto m = bareName.globalMatch(text); m.hasNext();)
                paths << kBuiltIn + m.next().captured(1);
        }
        if (!paths.isEmpty())
            named[relative] = paths;
    }
    return named;
}

// Every picture compiled into the resources.
QStringList compiledInPictures()
{
    QStringList pictures;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own resources are not ours to draw.
        if (path.startsWith(QStringLiteral(":/qt-project.org")) || path.startsWith(QStringLiteral(":/qpdf")))
            continue;
        if (kPictureSuffixes.contains(QFileInfo(path).suffix().toLower()))
            pictures << path;
    }
    pictures.sort();
    return pictures;
}

// A stand-in box: every visible pixel has one colour and together they fill
// their bounding rectangle. A drawn glyph of one colour (a cross, a star, a
// frame) leaves part of its rectangle clear and is not a box.
bool isFlatBox(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRgb colour = 0;
    bool seen = false;
    QRect box;
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            if (seen && line[x] != colour)
                return false;
            colour = line[x];
            seen = true;
            box |= QRect(x, y, 1, 1);
            ++visible;
        }
    }
    return !seen || visible == box.width() * box.height();
}

// The pictures a style sheet names: url(...) of border-image, image and
// background-image rules.
QStringList sheetPictures(const QString &sheet)
{
    static const QRegularExpression url(QStringLiteral(R"re(url\(\s*([^)\s]+)\s*\))re"));
    QStringList paths;
    for (auto m = url.globalMatch(sheet); m.hasNext();)
        paths << m.next().captured(1);
    return paths;
}

using SheetBuilder = std::function<QStringList()>;

// Every state of every control-bar style builder that names pictures, by
// what it styles. Each returns the sheets it builds.
QList<QPair<QString, SheetBuilder>> controlBarBuilders()
{
    namespace Style = zorv::PlayerStyle;
    const QString button = QStringLiteral("firstBtn");
    QList<QPair<QString, SheetBuilder>> builders;
    for (const char *state : {"play", "pause", "refresh", "other"}) {
        builders.append({QStringLiteral("playButton ") + QLatin1String(state),
                         [=] { return QStringList{Style::playButton(button, QLatin1String(state))}; }});
    }
    for (int volume : {0, 1, 100}) {
        builders.append({QStringLiteral("audioButton %1").arg(volume),
                         [=] { return QStringList{Style::audioButton(QStringLiteral("audioBtn"), volume)}; }});
    }
    for (const char *state : {"full", "NotFull"}) {
        builders.append({QStringLiteral("fullScreenButton ") + QLatin1String(state), [=] {
                             return QStringList{Style::fullScreenButton(QStringLiteral("BtnFullScreen"),
                                                                        QLatin1String(state))};
                         }});
    }
    for (int screen : {zorv::ScreenNormal, zorv::ScreenFull, zorv::ScreenMaximized}) {
        builders.append({QStringLiteral("volumeSlider window state %1").arg(screen), [=] {
                             zorv::ServerContext::instance()->m_screenState = screen;
                             const QString sheet = Style::volumeSlider(QStringLiteral("volumSlider"));
                             zorv::ServerContext::instance()->m_screenState = zorv::ScreenNormal;
                             return QStringList{sheet};
                         }});
    }
    // The text buttons and small widgets name no picture in either look.
    builders.append({QStringLiteral("text buttons"), [] {
                         return QStringList{Style::rateMenuButton(QStringLiteral("streamControlBtn")),
                                            Style::rateOptionButton(QStringLiteral("hdBtn"), true),
                                            Style::rateOptionButton(QStringLiteral("sdBtn"), false),
                                            Style::transparentButton(QStringLiteral("ldBtn_2")),
                                            Style::spacerWidget(QStringLiteral("widget_18"))};
                     }});
    builders.append({QStringLiteral("popups"), [] {
                         QString ratePanel, rateBox, volumePanel, volumeBox, panel, box;
                         Style::ratePopup(ratePanel, QStringLiteral("widRate"), QStringLiteral("streamControl"), rateBox);
                         Style::volumePopup(volumePanel, QStringLiteral("widVolum"), QStringLiteral("audioSlider"),
                                            volumeBox);
                         int width = 78;
                         int height = 155;
                         Style::popupPanel(width, height, panel, QStringLiteral("widRePlayType"),
                                           QStringLiteral("widget_6"), box);
                         return QStringList{ratePanel, rateBox, volumePanel, volumeBox, panel, box};
                     }});
    return builders;
}

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flatBoxRule_data();
    void flatBoxRule();
    void namedPicturesLoad_data();
    void namedPicturesLoad();
    void compiledInPicturesAreDrawn_data();
    void compiledInPicturesAreDrawn();
    void logoSizes_data();
    void logoSizes();
    void sheetPicturesRule();
    void controlBarPictures_data();
    void controlBarPictures();
    void drawnWordsAreChinese_data();
    void drawnWordsAreChinese();
    void drawnWordsListed();
};

void TestPictures::initTestCase()
{
    registerAllResources();
    // The scan must see the tree: a wrong source folder would pass on nothing.
    QVERIFY2(QFileInfo::exists(kSourceDir + QStringLiteral("/home/homewidget.cpp")), qPrintable(kSourceDir));
}

// The rule that tells a stand-in from a drawn picture, on small pictures made here.
void TestPictures::flatBoxRule_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("flat");

    QImage grey(24, 24, QImage::Format_ARGB32);
    grey.fill(QColor(153, 153, 153));
    QTest::newRow("opaque grey square") << grey << true;

    QImage inset(24, 24, QImage::Format_ARGB32);
    inset.fill(Qt::transparent);
    for (int y = 4; y < 20; ++y)
        for (int x = 6; x < 18; ++x)
            inset.setPixelColor(x, y, QColor(40, 90, 200));
    QTest::newRow("blue box on a clear ground") << inset << true;

    QImage cross(24, 24, QImage::Format_ARGB32);
    cross.fill(Qt::transparent);
    for (int i = 4; i < 20; ++i) {
        cross.setPixelColor(i, i, QColor(129, 138, 146));
        cross.setPixelColor(23 - i, i, QColor(129, 138, 146));
    }
    QTest::newRow("one-colour cross") << cross << false;

    QImage twoTone = grey.copy();
    twoTone.setPixelColor(12, 12, QColor(8, 188, 149));
    QTest::newRow("square with a mark") << twoTone << false;

    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QTest::newRow("nothing drawn") << clear << true;
}

void TestPictures::flatBoxRule()
{
    QFETCH(QImage, image);
    QFETCH(bool, flat);
    QCOMPARE(isFlatBox(image), flat);
}

void TestPictures::namedPicturesLoad_data()
{
    QTest::addColumn<QString>("path");
    const QMap<QString, QSet<QString>> named = namedPictures();
    // The scan finds the forms' icons, the style sheets' pictures and the theme lookups.
    QVERIFY(named.value(QStringLiteral("home/qtloginform.ui")).contains(QStringLiteral(":/icon/playres/logo.ico")));
    QVERIFY(named.value(QStringLiteral("home/aboutdialog.cpp")).contains(QStringLiteral(":/icon/playres/logo1.png")));
    QVERIFY(named.value(QStringLiteral("classroom/votedialog.cpp"))
                .contains(QStringLiteral(":/icon/playres/toupiao_fail.png")));
    QVERIFY(named.value(QStringLiteral("classroom/dialog_pk.cpp"))
                .contains(QStringLiteral(":/icon/playres/PK_ourTeam.png")));
    QVERIFY(named.value(QStringLiteral("playback/replayframe_setup.cpp"))
                .contains(QStringLiteral(":/icon/playres/VideoLoading.gif")));
    QVERIFY(named.value(QStringLiteral("classroom/review.cpp")).contains(QStringLiteral(":/icon/playres/star-grey.png")));
    QVERIFY(named.value(QStringLiteral("live/liveplayerframe_room.cpp"))
                .contains(QStringLiteral(":/icon/playres/liveEndSd.png")));
    QSet<QString> rows;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        QStringList paths = it.value().values();
        paths.sort();
        for (const QString &path : qAsConst(paths)) {
            const QString row = it.key() + QStringLiteral(": ") + path;
            if (!rows.contains(row)) {
                rows << row;
                QTest::newRow(qPrintable(row)) << path;
            }
        }
    }
    for (const QString &path : builtFromPieces())
        QTest::newRow(qPrintable(QStringLiteral("built at run time: ") + path)) << path;
}

void TestPictures::namedPicturesLoad()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo::exists(path), "named but not compiled in");
    const QImage image(path);
    QVERIFY2(!image.isNull(), "does not load");
    QVERIFY2(!isFlatBox(image), "a flat box of one colour");
}

void TestPictures::compiledInPicturesAreDrawn_data()
{
    QTest::addColumn<QString>("path");
    const QStringList pictures = compiledInPictures();
    // All four programs' resources are linked in.
    for (const char *known : {":/icon/playres/min.png", ":/Swaplet/Resources/logo.ico",
                              ":/zorvInstall/Resources/install.jpg", ":/zorvUninstall/Resources/uninstall.jpg"})
        QVERIFY2(pictures.contains(QLatin1String(known)), known);
    for (const QString &path : pictures)
        QTest::newRow(qPrintable(path)) << path;
}

void TestPictures::compiledInPicturesAreDrawn()
{
    QFETCH(QString, path);
    const QImage image(path);
    QVERIFY2(!image.isNull(), "does not load");
    QVERIFY2(!isFlatBox(image), "a flat box of one colour");
}

// The product mark at each size a window shows it: the tile's green, the
// figure's white and the dot's yellow are all there.
void TestPictures::logoSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("login") << QStringLiteral(":/icon/playres/logo.ico") << QSize(128, 128);
    QTest::newRow("about us") << QStringLiteral(":/icon/playres/logo152.png") << QSize(152, 152);
    QTest::newRow("update") << QStringLiteral(":/icon/playres/logo112.png") << QSize(112, 112);
    QTest::newRow("new version") << QStringLiteral(":/icon/playres/logo1.png") << QSize(98, 98);
    QTest::newRow("title bar") << QStringLiteral(":/icon/playres/logo.png") << QSize(102, 102);
    QTest::newRow("client icon") << QStringLiteral(":/icon/playres/zorv.ico") << QSize(128, 128);
    QTest::newRow("copier") << QStringLiteral(":/Swaplet/Resources/logo.ico") << QSize(128, 128);
    QTest::newRow("installer") << QStringLiteral(":/zorvInstall/Resources/logo.ico") << QSize(128, 128);
}

void TestPictures::logoSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QCOMPARE(image.size(), size);
    QVERIFY(kavolo::test::showsProductMark(image));
}

// The picture scan of a sheet, on the three ways a control-bar sheet names one.
void TestPictures::sheetPicturesRule()
{
    const QString sheet = QStringLiteral(
        "QPushButton#a{border-image: url(:/icon/playres/one.png);}\t\tQPushButton#a:hover{background-image: "
        "url( /theme/two.png );}QSlider::handle{image:url(:/icon/playres/three.png)}");
    QCOMPARE(sheetPictures(sheet), (QStringList{QStringLiteral(":/icon/playres/one.png"),
                                                QStringLiteral("/theme/two.png"),
                                                QStringLiteral(":/icon/playres/three.png")}));
}

void TestPictures::controlBarPictures_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<QString>("builder");
    for (const QString &look : {QStringLiteral("1"), QStringLiteral("2")}) {
        for (const auto &builder : controlBarBuilders()) {
            const QString row = (look == QLatin1String("2") ? QStringLiteral("primary ") : QStringLiteral("ordinary "))
                                + builder.first;
            QTest::newRow(qPrintable(row)) << look << builder.first;
        }
    }
}

// What a control bar shows in each state and look: every picture its sheet
// names is compiled in (a theme folder may add its own, never replace a
// missing one), loads and is drawn.
void TestPictures::controlBarPictures()
{
    QFETCH(QString, look);
    QFETCH(QString, builder);
    zorv::QLessonInfoEnt *lesson = zorv::ServerContext::instance()->m_lessonInfo;
    QVERIFY(lesson);
    lesson->teach_type = look;
    QStringList sheets;
    for (const auto &entry : controlBarBuilders()) {
        if (entry.first == builder)
            sheets = entry.second();
    }
    lesson->teach_type.clear();
    QVERIFY(!sheets.isEmpty());

    QStringList pictures;
    for (const QString &sheet : qAsConst(sheets))
        pictures << sheetPictures(sheet);
    // The image buttons name a normal and a hover picture, the slider its
    // handle; the popups' only picture is the primary-class panel.
    if (builder.startsWith(QLatin1String("text buttons")))
        QCOMPARE(pictures.size(), 0);
    else if (builder.startsWith(QLatin1String("popups")))
        QCOMPARE(pictures.size(), look == QLatin1String("2") ? 3 : 0);
    else if (builder.startsWith(QLatin1String("volumeSlider")))
        QCOMPARE(pictures.size(), 1);
    else
        QCOMPARE(pictures.size(), 2);
    if (look == QLatin1String("2") && !builder.contains(QLatin1String("refresh"))) {
        for (const QString &path : qAsConst(pictures))
            QVERIFY2(QFileInfo(path).completeBaseName().endsWith(QLatin1String("Pri")), qPrintable(path));
    }
    for (const QString &path : qAsConst(pictures)) {
        const QString builtIn = kBuiltIn + QFileInfo(path).fileName();
        QVERIFY2(QFileInfo::exists(builtIn), qPrintable(builtIn + QStringLiteral(" is not compiled in")));
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(" does not load")));
        QVERIFY2(!isFlatBox(image), qPrintable(path + QStringLiteral(" is blank or a flat box")));
    }
}

void TestPictures::drawnWordsAreChinese_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("word");
    for (const kavolo::test::DrawnWords &entry : kavolo::test::drawnWords()) {
        for (const QString &word : entry.words)
            QTest::newRow(qPrintable(entry.picture + QStringLiteral(": ") + word)) << entry.picture << word;
    }
}

// The words the drawn pictures carry are the client's language: Chinese
// characters only, no Latin letters. The product's own name is a name, not a
// word, and is kept as it is spelled.
void TestPictures::drawnWordsAreChinese()
{
    QFETCH(QString, picture);
    QFETCH(QString, word);
    QVERIFY2(QFileInfo::exists(picture), "not compiled in");
    QVERIFY(!word.isEmpty());
    if (word == kavolo::test::kProductName)
        return;
    for (const QChar c : word) {
        const bool chinese = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
        QVERIFY2(chinese, qPrintable(word));
    }
}

// The table of drawn words matches what the drawing scripts and SVG sources
// write: a picture drawn with a word that the table lacks fails here.
void TestPictures::drawnWordsListed()
{
    const QMap<QString, QStringList> drawn = kavolo::test::wordsInDrawingSources(kSourceDir);
    // The scan sees the contest pictures' script and the banners' SVG sources.
    QVERIFY(drawn.contains(QStringLiteral(":/icon/playres/score.png")));
    QVERIFY(drawn.contains(QStringLiteral(":/zorvInstall/Resources/install.jpg")));
    QMap<QString, QStringList> listed;
    for (const kavolo::test::DrawnWords &entry : kavolo::test::drawnWords())
        listed[entry.picture] = entry.words;
    QCOMPARE(drawn, listed);
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
