// Where the client puts lesson materials for a download setting: the folder
// the course folders lie in and the start of their names, as both the client
// and the log uploader read them.
#include "core/materialfolder.h"

#include <QTest>

class TestMaterialFolder : public QObject
{
    Q_OBJECT
private slots:
    void anchor_data();
    void anchor();
    void defaultFolder();
};

void TestMaterialFolder::anchor_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("namePrefix");
    QTest::newRow("closing slash") << "/srv/资料/" << "/srv/资料/" << "";
    QTest::newRow("no closing slash") << "/srv/资料" << "/srv/" << "资料";
    QTest::newRow("top folder without slash") << "/mat" << "/" << "mat";
    // The system, not the text, decides where "lnk/.." leads.
    QTest::newRow("link and .. kept") << "/srv/lnk/../mat/" << "/srv/lnk/../mat/" << "";
    QTest::newRow("link and .. without slash") << "/srv/lnk/../mat" << "/srv/lnk/../" << "mat";
    QTest::newRow("relative") << "mat/" << "/work/dir/mat/" << "";
    QTest::newRow("relative without slash") << "sub/mat" << "/work/dir/sub/" << "mat";
    QTest::newRow("one relative name") << "mat" << "/work/dir" << "mat";
}

void TestMaterialFolder::anchor()
{
    QFETCH(QString, setting);
    QFETCH(QString, folder);
    QFETCH(QString, namePrefix);
    const zorv::MaterialAnchor anchor = zorv::materialAnchor(setting, QStringLiteral("/work/dir"));
    QCOMPARE(anchor.folder, folder);
    QCOMPARE(anchor.namePrefix, namePrefix);
}

void TestMaterialFolder::defaultFolder()
{
    QCOMPARE(zorv::defaultDownloadFolder(QStringLiteral("/work/dir")), QStringLiteral("/work/dir/download/"));
}

QTEST_GUILESS_MAIN(TestMaterialFolder)
#include "tst_materialfolder.moc"
