/*
 * Locates and restricts kavolo.ini and implements XmlOperation. XmlOperation has a settings object
 * of its own for values in the "config/" group, and readers for update manifests. Both manifest
 * readers first clear the result and the error, then parse XML from text or a file. They hand the
 * document to readManifest, which checks the root tag, takes the log and ver attributes, and adds
 * one entry per child element. An empty error means success; result.error is only ever cleared.
 */
#include "core/xmloperation.h"

#include "core/settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSettings>

namespace zorv {

QString settingsFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kavolo.ini"));
}

void restrictSettingsFile(const QString &path)
{
    // Only an existing file is touched, and it gets owner read and write with nothing for group or
    // others.
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace zorv

namespace {

const QString kRootTag = QStringLiteral("updateRoot");

void clearResult(UpdateLiveSt &result, QString &error)
{
    result.log.clear();
    result.ver.clear();
    result.error.clear();
    result.vecstMd.clear();
    error.clear();
}

} // namespace

XmlOperation::XmlOperation(QObject *parent)
    : QObject(parent)
{
    // The process's local 8-bit codec stays UTF-8: switching it to GB2312 would
    // corrupt Chinese room messages and file names on Linux.
    m_settings = new QSettings(zorv::settingsFilePath(), QSettings::IniFormat);
}

XmlOperation::~XmlOperation()
{
    // The settings object was created without a parent, so this destructor is what frees it.
    delete m_settings;
}

void XmlOperation::setConfigValue(const QString &szKey, const QString &szValue)
{
    qDebug() << "  ------------------ szKey:" << szKey << " ---- szValue:" << szValue;
    // An empty key is ignored, so nothing is ever written at the bare group path.
    if (szKey.isEmpty())
        return;
    m_settings->setValue(zorv::SettingsKey::kConfigGroupPrefix + szKey, szValue);
    // Other settings objects on the same file must see the value at once.
    m_settings->sync();
    zorv::restrictSettingsFile(m_settings->fileName());
}

void XmlOperation::getConfigValue(const QString &szKey, QString &szValue)
{
    szValue.clear();
    if (szKey.isEmpty())
        return;
    // Syncing before the read picks up values that other settings objects wrote to the file. A
    // missing key yields an empty string.
    m_settings->sync();
    szValue = m_settings->value(zorv::SettingsKey::kConfigGroupPrefix + szKey).toString();
}

namespace {

// Reads a parsed manifest; texts of the file reader carry the path.
void readManifest(const QDomDocument &doc, UpdateLiveSt &result, QString &error, bool fromFile,
                  const QString &pathSuffix)
{
    const QDomElement root = doc.documentElement();
    // A wrong root leaves log, ver and the entries as the caller cleared them, and only sets the
    // error.
    if (root.tagName() != kRootTag) {
        error = XmlOperation::tr(" xml文件格式不正确 root.tagname != updateRoot -- ") + pathSuffix;
        return;
    }
    result.log = root.attribute(QStringLiteral("log"));
    result.ver = root.attribute(QStringLiteral("ver"));
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // Comments and text between entries are skipped. Every element, whatever its tag, becomes
        // an entry.
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        UpdateFileSt entry;
        entry.fileName = element.attribute(QStringLiteral("fileName"));
        entry.MD5 = element.attribute(QStringLiteral("MD5"));
        // The file reader leaves sizes at 0: its callers compare checksums only.
        if (!fromFile) {
            // toLongLong gives 0 for a missing or non-numeric size.
            entry.size = element.attribute(QStringLiteral("size")).toLongLong();
            qDebug() << entry.fileName << "  ----  " << entry.MD5;
        }
        result.vecstMd.append(entry);
    }
    error = QString();
}

} // namespace

void XmlOperation::readXmlFromText(const QString &text, UpdateLiveSt &result, QString &error)
{
    clearResult(result, error);
    if (text.isEmpty()) {
        error = tr("没有xml内容");
        return;
    }
    QDomDocument doc;
    // Namespace processing is off. On a parse failure the result stays cleared and only the error
    // is set.
    if (!doc.setContent(text, false)) {
        error = tr("setcontent 失败 -- ");
        return;
    }
    readManifest(doc, result, error, false, QString());
}

void XmlOperation::readXmlFromFile(const QString &path, UpdateLiveSt &result, QString &error)
{
    clearResult(result, error);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Each error text of the file reader carries the path, so a log line shows which manifest
        // failed.
        error = QStringLiteral("打开文件失败 -- ") + path;
        return;
    }
    QDomDocument doc;
    const bool parsed = doc.setContent(&file, false);
    file.close();
    if (!parsed) {
        error = QStringLiteral("setcontent 失败 -- ") + path;
        return;
    }
    readManifest(doc, result, error, true, path);
}
