/*
 * Tests XmlOperation's reading of update manifests. A manifest is an updateRoot element with log
 * and ver attributes and child elements carrying fileName, MD5 and size. readXmlFromText and
 * readXmlFromFile both fill an UpdateLiveSt and an error string, and both reject empty, malformed
 * and wrongly rooted input with fixed texts. They differ in that the text reader takes size and
 * the file reader leaves it 0. The last test checks that constructing an XmlOperation leaves the
 * locale codec unchanged.
 */
#include "core/xmloperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextCodec>

// Lets UpdateFileSt be held in a QVariant.
Q_DECLARE_METATYPE(UpdateFileSt)

class TestManifest : public QObject
{
    Q_OBJECT

private:
    static const char *goodManifest()
    {
        // The comment and the stray text between children are skipped, and children are taken
        // whatever their tag name, giving three entries.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<updateRoot log=\"修复问题\" ver=\"2.8.0.10\">\n"
               "  <!-- files -->\n"
               "  <file fileName=\"kavolo.exe\" MD5=\"aa11\" size=\"1024\"/>\n"
               "  text between\n"
               "  <entry fileName=\"Theme/playres/a.png\" MD5=\"bb22\" size=\"x\"/>\n"
               "  <file fileName=\"c.dll\" MD5=\"cc33\"/>\n"
               "</updateRoot>\n";
    }

private slots:
    void fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("ver");
        QTest::addColumn<int>("files");
        // Error texts are matched exactly; here the trailing "-- " has nothing after it, unlike
        // the file reader, which appends its path.
        QTest::newRow("empty") << QString() << QStringLiteral("没有xml内容") << QString() << 0;
        QTest::newRow("broken") << QStringLiteral("<updateRoot><x></updateRoot>")
                                << QStringLiteral("setcontent 失败 -- ") << QString() << 0;
        QTest::newRow("wrong root") << QStringLiteral("<root ver=\"1\"><file fileName=\"a\"/></root>")
                                    << QStringLiteral(" xml文件格式不正确 root.tagname != updateRoot -- ")
                                    << QString() << 0;
        QTest::newRow("no children") << QStringLiteral("<updateRoot log=\"l\" ver=\"1.0\"/>") << QString()
                                     << QStringLiteral("1.0") << 0;
        QTest::newRow("good") << QString::fromUtf8(goodManifest()) << QString() << QStringLiteral("2.8.0.10") << 3;
    }
    void fromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, ver);
        QFETCH(int, files);
        XmlOperation xml;
        UpdateLiveSt result;
        // A stale entry is planted to show every call clears the list first, on failure as well as
        // success.
        result.vecstMd.append(UpdateFileSt{QStringLiteral("stale"), {}, 1});
        xml.readXmlFromText(text, result, result.error);
        QCOMPARE(result.error, error);
        QCOMPARE(result.ver, ver);
        QCOMPARE(result.vecstMd.size(), files);
        // A failed read leaves the log attribute empty.
        if (!error.isEmpty())
            QVERIFY(result.log.isEmpty());
    }

    void textReaderReadsSizes()
    {
        XmlOperation xml;
        UpdateLiveSt result;
        xml.readXmlFromText(QString::fromUtf8(goodManifest()), result, result.error);
        QCOMPARE(result.log, QStringLiteral("修复问题"));
        QCOMPARE(result.vecstMd.at(0).fileName, QStringLiteral("kavolo.exe"));
        QCOMPARE(result.vecstMd.at(0).MD5, QStringLiteral("aa11"));
        QCOMPARE(result.vecstMd.at(0).size, 1024);
        // A size that is not a number, or is absent, reads as 0.
        QCOMPARE(result.vecstMd.at(1).size, 0); // not a number
        QCOMPARE(result.vecstMd.at(2).size, 0); // missing
    }

    void fileReaderDiffers()
    {
        const QString path = QDir::current().filePath(QStringLiteral("updateLive.xml"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(goodManifest());
        }
        XmlOperation xml;
        UpdateLiveSt result;
        QString error = QStringLiteral("old");
        xml.readXmlFromFile(path, result, error);
        QVERIFY(error.isEmpty());
        QCOMPARE(result.vecstMd.size(), 3);
        QCOMPARE(result.vecstMd.at(0).size, 0); // the file reader never takes sizes
        QCOMPARE(result.vecstMd.at(1).MD5, QStringLiteral("bb22"));

        // A missing file yields the open error ending in its path and also empties the list from
        // the previous read.
        xml.readXmlFromFile(path + QStringLiteral(".missing"), result, error);
        QCOMPARE(error, QStringLiteral("打开文件失败 -- ") + path + QStringLiteral(".missing"));
        QVERIFY(result.vecstMd.isEmpty());

        const QString broken = QDir::current().filePath(QStringLiteral("broken.xml"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An unclosed root element, so parsing the content fails.
            file.write("<updateRoot>");
        }
        xml.readXmlFromFile(broken, result, error);
        QCOMPARE(error, QStringLiteral("setcontent 失败 -- ") + broken);

        {
            QFile file(broken);
            // Truncate makes the shorter text replace the old bytes entirely.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("<other/>");
        }
        xml.readXmlFromFile(broken, result, error);
        QCOMPARE(error, QStringLiteral(" xml文件格式不正确 root.tagname != updateRoot -- ") + broken);
    }

    void localeCodecUntouched()
    {
        const QByteArray before = QTextCodec::codecForLocale()->name();
        XmlOperation xml;
        QCOMPARE(QTextCodec::codecForLocale()->name(), before);
        // The codec comparison above only shows something if the locale codec is not GB2312 to
        // begin with.
        QVERIFY(before != "GB2312");
    }
};

QTEST_GUILESS_MAIN(TestManifest)
#include "tst_manifest.moc"
