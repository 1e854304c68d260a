/*
 * Configures the logging library so every level writes to log.txt and standard output, and so a
 * full log is rolled over into a dated backup. The installed log builder redacts each finished
 * line, and the stream operators for Qt types below redact text and JSON before it joins the line.
 * logMethodName trims a compiler signature down to the qualified method name.
 */
#include "core/logging.h"

#include "core/redaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace zorv::detail {

// Redacts each finished line as a whole, so a secret split over several items
// ("Token:" << token) is caught as well as one inside a single item.
class RedactingLogBuilder : public el::base::DefaultLogBuilder
{
public:
    // The default line is decoded as UTF-8, redacted, and then encoded back.
    el::base::type::string_t build(const el::LogMessage *logMessage, bool appendNewLine) const override
    {
        const el::base::type::string_t line = DefaultLogBuilder::build(logMessage, appendNewLine);
        return zorv::redactText(QString::fromStdString(line)).toStdString();
    }
};

} // namespace zorv::detail

// Makes the redacting builder the storage's builder, so every logger uses it.
ELPP_INIT_EASYLOGGINGPP(new el::base::Storage(el::LogBuilderPtr(new zorv::detail::RedactingLogBuilder())))

namespace zorv {

void initLogging()
{
    el::Configurations conf;
    conf.setToDefault();
    el::Loggers::addFlag(el::LoggingFlag::StrictLogFileSizeCheck);

    // Every level writes to the same log.txt, with the same size limit.
    const std::string maxSize = std::to_string(kLogFileMaxBytes);
    for (el::Level level : {el::Level::Trace, el::Level::Debug, el::Level::Fatal, el::Level::Error,
                            el::Level::Warning, el::Level::Verbose, el::Level::Info}) {
        conf.set(level, el::ConfigurationType::Filename, "log.txt");
        conf.set(level, el::ConfigurationType::MaxLogFileSize, maxSize);
        conf.set(level, el::ConfigurationType::ToFile, "true");
        conf.set(level, el::ConfigurationType::ToStandardOutput, "true");
    }
    // Only Info lines use the short format of time and message.
    conf.set(el::Level::Info, el::ConfigurationType::Format, "[%datetime] | %msg");
    el::Loggers::reconfigureAllLoggers(conf);

    // A fatal log doesn't abort the process.
    el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);
    el::Loggers::addFlag(el::LoggingFlag::HierarchicalLogging);
    el::Loggers::setLoggingLevel(el::Level::Global);
    // The library calls this before it truncates a log that reached its size limit.
    el::Helpers::installPreRollOutCallback(logRollOutCallback);
}

// The backup sits beside the log file and is named log_backup_<yyyyMMdd>.txt after the given day.
QString logBackupPath(const QString &logFile, const QDate &date)
{
    const QFileInfo info(logFile);
    return info.absoluteDir().filePath(QStringLiteral("log_backup_%1.txt").arg(date.toString(QStringLiteral("yyyyMMdd"))));
}

void logRollOutCallback(const char *fileName, std::size_t fileSize)
{
    Q_UNUSED(fileSize)
    // Runs with the library's lock held: it must not log. Done in-process (no
    // shell), and a second roll-over on the same day appends instead of losing
    // the first backup.
    const QString logFile = QFile::decodeName(fileName);
    const QString backup = logBackupPath(logFile, QDate::currentDate());
    // The first roll-over of a day is a plain rename; when the backup already exists or the rename
    // fails, the log is appended to it in 64 KiB chunks.
    if (!QFile::exists(backup) && QFile::rename(logFile, backup))
        return;

    QFile source(logFile);
    QFile target(backup);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            return; // keep the source untouched: the library truncates it next
    }
}

// Example: "void zorv::A::run(int)::<lambda()>" is cut at the lambda to "void zorv::A::run(int)",
// then at the parenthesis to "void zorv::A::run", then after the last blank to "zorv::A::run".
std::string logMethodName(const char *prettyFunction)
{
    std::string s(prettyFunction ? prettyFunction : "");
    // A lambda logs the method it sits in.
    const auto lambda = s.find("::<lambda");
    if (lambda != std::string::npos)
        s.erase(lambda);
    // The parameter list starts at the first '(' outside template brackets.
    int depth = 0;
    std::size_t paren = std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '(' && depth == 0) {
            // "operator()" keeps its own brackets.
            if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')') {
                // Steps over the ')' so the search goes on to the real parameter list, e.g. "void
                // X::operator()(int)" ends as "X::operator()".
                ++i;
                continue;
            }
            paren = i;
            break;
        }
    }
    if (paren != std::string::npos)
        s.erase(paren);
    // The return type ends at the last blank outside template brackets.
    depth = 0;
    std::size_t start = 0;
    // Blanks inside template arguments, as in std::map<int, int>, don't count as the end of the
    // return type.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    return s.substr(start);
}

} // namespace zorv

namespace el::base {

namespace {

bool autoSpacing()
{
    return ELPP->hasFlag(el::LoggingFlag::AutoSpacing);
}

// Each Qt text overload below passes through here, so its text is redacted before it is converted
// to UTF-8.
MessageBuilder &writeUtf8(MessageBuilder &b, const QString &text)
{
    b << zorv::redactText(text).toUtf8().toStdString();
    return b;
}

} // namespace

MessageBuilder &operator<<(MessageBuilder &b, const QString &text)
{
    return writeUtf8(b, text);
}

MessageBuilder &operator<<(MessageBuilder &b, const QByteArray &bytes)
{
    return writeUtf8(b, QString::fromUtf8(bytes));
}

MessageBuilder &operator<<(MessageBuilder &b, const QStringList &list)
{
    return writeUtf8(b, list.join(QLatin1Char(',')));
}

MessageBuilder &operator<<(MessageBuilder &b, const QUrl &url)
{
    return writeUtf8(b, url.toString());
}

MessageBuilder &operator<<(MessageBuilder &b, QChar c)
{
    return writeUtf8(b, QString(c));
}

MessageBuilder &operator<<(MessageBuilder &b, qint64 value)
{
    b << std::to_string(value);
    return b;
}

MessageBuilder &operator<<(MessageBuilder &b, quint64 value)
{
    b << std::to_string(value);
    return b;
}

MessageBuilder &operator<<(MessageBuilder &b, const QJsonObject &object)
{
    const QByteArray json = QJsonDocument(zorv::redactJson(object)).toJson(QJsonDocument::Compact);
    b << "QJsonObject:" << json.toStdString();
    return b;
}

MessageBuilder &operator<<(MessageBuilder &b, const QJsonArray &array)
{
    const QJsonArray redacted = zorv::redactJson(QJsonValue(array)).toArray();
    b << "QJsonArray:" << QJsonDocument(redacted).toJson(QJsonDocument::Compact).toStdString();
    return b;
}

// Writes a "QJsonValue:" prefix, then the value, then its numeric type code (Bool is 1); an array
// writes each element as its own prefixed value, and objects are redacted first.
MessageBuilder &operator<<(MessageBuilder &b, const QJsonValue &value)
{
    b << "QJsonValue:";
    switch (value.type()) {
    case QJsonValue::Bool:
        b << (value.toBool() ? "1" : "0");
        break;
    case QJsonValue::Double: {
        std::ostringstream number;
        number << value.toDouble();
        b << number.str();
        break;
    }
    case QJsonValue::String:
        writeUtf8(b, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            el::base::operator<<(b, element);
        break;
    }
    case QJsonValue::Object:
        b << QJsonDocument(zorv::redactJson(value.toObject())).toJson(QJsonDocument::Compact).toStdString();
        break;
    // Null and undefined print a blank before their type code.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        b << " ";
        break;
    }
    b << std::to_string(static_cast<int>(value.type()));
    // Adds the separator that auto-spacing gives other items.
    if (autoSpacing())
        b << " ";
    return b;
}

MessageBuilder &operator<<(MessageBuilder &b, const QDateTime &dateTime)
{
    // Uses Qt's text date form rather than ISO.
    b << dateTime.toString(Qt::TextDate).toStdString();
    if (autoSpacing())
        b << " ";
    return b;
}

} // namespace el::base
