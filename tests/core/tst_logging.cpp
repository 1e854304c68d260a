/*
 * Checks the program log written through el::Loggers. It covers the line format with the calling
 * method's name and how that name is cut from a function signature. It also covers how JSON, byte
 * and date values print, how secrets are masked in text and across separately streamed items, and
 * how the file rolls over into a dated backup. Every test writes through ZLOG or ZLOG_AS, then
 * flushes and reads log.txt in the working folder. So all tests depend on initLogging from
 * initTestCase and share one growing file.
 */
#include "core/logging.h"
#include "core/redaction.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace zorv {
// A method whose name shows in the program line.
struct LogProbe
{
    // ZLOG takes the name of the enclosing method, so this line must appear as
    // zorv::LogProbe::write.
    static void write(const QString &text) { ZLOG << "text:" << text; }
    static void writeFromLambda()
    {
        // Inside a lambda the logged name is still that of the enclosing method, as
        // programLineFormat checks.
        auto f = [] { ZLOG << "inside"; };
        f();
    }
};
} // namespace zorv

class TestLogging : public QObject
{
    Q_OBJECT

private:
    static QByteArray logText()
    {
        // Without the flush, lines still buffered by the logger would be missing from the read.
        el::Loggers::flushAll();
        QFile file(QStringLiteral("log.txt"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    static QString lastLine()
    {
        const QList<QByteArray> lines = logText().split('\n');
        // Scans from the end past blank entries, since the file ends in a newline and split leaves
        // an empty last element.
        for (int i = lines.size() - 1; i >= 0; --i)
            if (!lines.at(i).trimmed().isEmpty())
                return QString::fromUtf8(lines.at(i));
        return {};
    }
    static QString message(const QString &line)
    {
        // The message starts after the "] | " that closes the timestamp; 4 is that separator's
        // length, and a line without it gives an empty string.
        const int at = line.indexOf(QLatin1String("] | "));
        return at < 0 ? QString() : line.mid(at + 4);
    }

private slots:
    void initTestCase()
    {
        // Starts the run from an empty log so lastLine and the roll-over checks see only this
        // run's lines.
        QDir().remove(QStringLiteral("log.txt"));
        zorv::initLogging();
    }

    void programLineFormat()
    {
        zorv::LogProbe::write(QStringLiteral("课程 ok"));
        const QString line = lastLine();
        // Expected shape is "[yyyy-MM-dd hh:mm:ss,zzz] | <digits> -- <method> -- <text>", with the
        // non-ASCII text intact.
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3}\\] \\| \\d+ -- "
                     "zorv::LogProbe::write -- text:课程 ok$"))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));

        zorv::LogProbe::writeFromLambda();
        QVERIFY2(lastLine().endsWith(QLatin1String(" -- zorv::LogProbe::writeFromLambda -- inside")),
                 qPrintable(lastLine()));
    }

    void methodNames_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("name");
        // logMethodName keeps only the qualified name: the return type, parameters, const, lambda
        // suffix and a template return type with spaces and commas are all dropped.
        QTest::newRow("method") << "void zorv::ServerContext::initOnLineEnv()" << "zorv::ServerContext::initOnLineEnv";
        QTest::newRow("const") << "int zorv::A::f(int, char) const" << "zorv::A::f";
        QTest::newRow("template return")
            << "QMap<QString, QVector<int> > zorv::A::map(const QString&)" << "zorv::A::map";
        QTest::newRow("lambda") << "zorv::A::g()::<lambda(int)>" << "zorv::A::g";
        QTest::newRow("free") << "int main(int, char**)" << "main";
        QTest::newRow("constructor") << "zorv::A::A(QObject*)" << "zorv::A::A";
    }
    void methodNames()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(zorv::logMethodName(pretty.toUtf8().constData())), name);
    }

    void jsonValueOperator_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QJsonValue(QStringLiteral("a")) << "QJsonValue:a3";
        QTest::newRow("true") << QJsonValue(true) << "QJsonValue:11";
        QTest::newRow("double") << QJsonValue(2.5) << "QJsonValue:2.52";
        QTest::newRow("array") << QJsonValue(QJsonArray{true}) << "QJsonValue:QJsonValue:114";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"k", 1}}) << "QJsonValue:{\"k\":1}5";
        QTest::newRow("null") << QJsonValue() << "QJsonValue: 0";
    }
    void jsonValueOperator()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        ZLOG_AS("probe") << value;
        // section(" -- ", 2) with no end index drops "<digits> -- <method> -- " and keeps the rest
        // whole.
        QCOMPARE(message(lastLine()).section(QStringLiteral(" -- "), 2), text);
    }

    void objectOperatorMasksSecrets()
    {
        // Masking reaches nested objects, and keys print in sorted order; only the values of
        // secret keys become "***".
        const QJsonObject object{{"user", "li"},
                                 {"password", "hunter2"},
                                 {"data", QJsonObject{{"user_access_token", "tok-123"}}}};
        ZLOG_AS("probe") << object;
        const QString text = message(lastLine()).section(QStringLiteral(" -- "), 2);
        QCOMPARE(text, QStringLiteral(
                           "QJsonObject:{\"data\":{\"user_access_token\":\"***\"},\"password\":\"***\",\"user\":\"li\"}"));
    }

    void textRedaction_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // Rows cover an escaped quote inside the value, spaces around the colon, JSON escaped
        // inside a string, a numeric value (written back quoted), form fields ending at a space or
        // '&', and a header value ending at a space.
        QTest::newRow("json") << "{\"password\":\"a\\\"b\",\"x\":1}" << "{\"password\":\"***\",\"x\":1}";
        QTest::newRow("json spaced") << "{\"SecurityToken\" : \"abc\"}" << "{\"SecurityToken\" : \"***\"}";
        QTest::newRow("escaped json")
            << "\"{\\\"AccessKeySecret\\\":\\\"s3\\\",\\\"n\\\":2}\"" << "\"{\\\"AccessKeySecret\\\":\\\"***\\\",\\\"n\\\":2}\"";
        QTest::newRow("number") << "{\"sms_code\":123456}" << "{\"sms_code\":\"***\"}";
        QTest::newRow("form") << "a=1&password=x y&img_code=9" << "a=1&password=*** y&img_code=***";
        QTest::newRow("header") << "Authorization: abc def" << "Authorization: *** def";
        QTest::newRow("plain") << "nothing secret here" << "nothing secret here";
    }
    void textRedaction()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(zorv::redactText(input), output);
    }

    void bytesAreRedactedInLog()
    {
        // Byte arrays go through the same masking before they reach the file.
        ZLOG_AS("probe") << QByteArray("{\"student_lesson_token\":\"LT-9\"}");
        QVERIFY(!logText().contains("LT-9"));
    }

    void secretSplitOverItems()
    {
        const QString token = QStringLiteral("tk-5521");
        // The secret comes as its own item after its key, so masking must act on the joined line,
        // also after leading dashes and across the quote pieces.
        ZLOG_AS("probe") << "Token:" << token;
        ZLOG_AS("probe") << "  -------Token:" << token;
        ZLOG_AS("probe") << "{\"user_access_token\":\"" << token << "\"}";
        QVERIFY(!logText().contains("tk-5521"));
        QVERIFY(lastLine().endsWith(QLatin1String("{\"user_access_token\":\"***\"}")));
    }

    void dateTimeOperator()
    {
        const QDateTime when(QDate(2026, 12, 14), QTime(8, 30, 0));
        ZLOG_AS("probe") << when;
        QCOMPARE(message(lastLine()).section(QStringLiteral(" -- "), 2), when.toString(Qt::TextDate));
    }

    void rollOverKeepsEverything()
    {
        // The backup is named per day; removing it first means only this run's lines count.
        const QString backup = zorv::logBackupPath(QStringLiteral("log.txt"), QDate::currentDate());
        QFile::remove(backup);
        const QString filler(1000, QLatin1Char('x'));
        // Two roll-overs on the same day: the backup collects both.
        int written = 0;
        // Two rounds of 2200 lines of just over 1000 bytes each; the size check below expects the
        // backup to exceed twice kLogFileMaxBytes less 10000, so both roll-overs must add to it.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 2200; ++i) {
                ZLOG_AS("probe") << "line " << written++ << " " << filler;
            }
        }
        el::Loggers::flushAll();
        QVERIFY(QFile::exists(backup));
        QVERIFY(QFileInfo(QStringLiteral("log.txt")).size() < qint64(zorv::kLogFileMaxBytes));

        QFile backupFile(backup);
        QVERIFY(backupFile.open(QIODevice::ReadOnly));
        const QByteArray all = backupFile.readAll() + logText();
        // Lines from the start, the middle and the very end must all be found in backup plus
        // current file, so no line is lost at a roll-over.
        for (int n : {0, 1, 2100, 2300, written - 1}) {
            QVERIFY2(all.contains(QByteArray("line ") + QByteArray::number(n) + ' '),
                     qPrintable(QString::number(n)));
        }
        QVERIFY(QFileInfo(backup).size() > qint64(2 * zorv::kLogFileMaxBytes) - 10000);
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
