// The machine-wide lock of the tests (MachineLock): its file serves every user on
// the machine, and a second holder waits for the first instead of failing.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

using kavolo::test::MachineLock;

namespace {

// Run as `<program> --hold NAME`: takes the lock, says whether it holds it, lets go.
int holdOnce(const char *name)
{
    MachineLock lock(QString::fromLocal8Bit(name));
    std::puts(lock.isHeld() ? "held" : "not held");
    std::fflush(stdout);
    return lock.isHeld() ? 0 : 1;
}

QString lockPath(const QString &name)
{
    return QStringLiteral("/tmp/kavolo-test-%1.lock").arg(name);
}

// A lock name of this run alone.
QString uniqueName(const char *what)
{
    return QStringLiteral("selftest-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

// Whether /proc/locks shows process `pid` blocked on a lock: proof that it waits in flock().
bool waitsOnALock(qint64 pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "N: -> FLOCK ADVISORY WRITE <pid> ..."
        if (fields.size() > 5 && fields.at(1) == "->" && fields.at(5).toLongLong() == pid)
            return true;
    }
    return false;
}

} // namespace

class TestMachineLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newFileIsReadableByAll();
    void anotherUsersFileIsWaitedFor();

private:
    // Starts this program as `--hold name` as a user who may only read the lock file
    // that this process made: as nobody when this runs as root, else as this user with
    // the file made read-only.
    void startHolder(QProcess &holder, const QString &name);

    QTemporaryDir m_copy;
    QString m_program;
    QStringList m_made;
};

void TestMachineLock::initTestCase()
{
    QVERIFY(m_copy.isValid());
    m_program = QCoreApplication::applicationFilePath();
    if (::geteuid() == 0) {
        // Another user cannot reach the build folder: a copy of the program in a
        // folder every user may enter.
        const QString copy = m_copy.filePath(QStringLiteral("tst_machinelock"));
        QVERIFY(QFile::copy(m_program, copy));
        QVERIFY(QFile::setPermissions(m_copy.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                         | QFile::ExeGroup));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        m_program = copy;
    }
}

void TestMachineLock::cleanup()
{
    for (const QString &name : qAsConst(m_made)) {
        QFile::setPermissions(lockPath(name), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(lockPath(name));
    }
    m_made.clear();
}

void TestMachineLock::startHolder(QProcess &holder, const QString &name)
{
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (::geteuid() == 0) {
        holder.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                      QStringLiteral("--"), m_program, QStringLiteral("--hold"), name});
    } else {
        QVERIFY(QFile::setPermissions(lockPath(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        holder.start(m_program, {QStringLiteral("--hold"), name});
    }
    QVERIFY2(holder.waitForStarted(30000), qPrintable(holder.errorString()));
}

void TestMachineLock::newFileIsReadableByAll()
{
    const QString name = uniqueName("new");
    QFile::remove(lockPath(name));
    m_made.append(name);
    // Whatever this process's umask, the file is for every user.
    const mode_t before = ::umask(077);
    {
        MachineLock lock(name);
        ::umask(before);
        QVERIFY(lock.isHeld());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(lockPath(name)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
    }
    ::umask(before);
    // Let go with the object: taken again at once.
    MachineLock again(name);
    QVERIFY(again.isHeld());
}

void TestMachineLock::anotherUsersFileIsWaitedFor()
{
    const QString name = uniqueName("shared");
    QFile::remove(lockPath(name));
    m_made.append(name);
    auto first = std::make_unique<MachineLock>(name);
    QVERIFY(first->isHeld());

    QProcess holder;
    startHolder(holder, name);
    if (QTest::currentTestFailed())
        return;
    // It waits for the lock (not failed, not through), ...
    QTRY_VERIFY_WITH_TIMEOUT(waitsOnALock(holder.processId()) || holder.state() != QProcess::Running, 30000);
    QVERIFY2(holder.state() == QProcess::Running, holder.readAllStandardOutput().constData());
    // ... and gets it once the first holder lets go.
    first.reset();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("held"));
    QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(holder.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return holdOnce(argv[2]);
    QCoreApplication app(argc, argv);
    TestMachineLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_machinelock.moc"
