#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class QSettings;

// One file entry of the update manifest.
struct UpdateFileSt
{
    QString fileName;
    QString MD5;
    qint64 size = 0;
};

// A parsed update manifest (UpdateLive.xml).
struct UpdateLiveSt
{
    QString log;
    QString ver;
    QString error;
    QVector<UpdateFileSt> vecstMd;
};

// Opens kavolo.ini on its own (besides the context's settings object) and reads
// update manifests.
class XmlOperation : public QObject
{
    Q_OBJECT
public:
    explicit XmlOperation(QObject *parent = nullptr);
    ~XmlOperation() override;

    void setConfigValue(const QString &szKey, const QString &szValue);
    void getConfigValue(const QString &szKey, QString &szValue);

    void readXmlFromText(const QString &text, UpdateLiveSt &result, QString &error);
    void readXmlFromFile(const QString &path, UpdateLiveSt &result, QString &error);

private:
    QSettings *m_settings = nullptr;
};
