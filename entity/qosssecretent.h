#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// Temporary object-storage credentials for a snapshot upload.
class QOssSecretEnt : public QBaseEntity
{
public:
    QString endpoint;
    QString bucket;
    QString AccessKeySecret;
    QString AccessKeyId;
    QString Expiration;
    QString SecurityToken;
    QString path;
    // Set by the uploader.
    QString localPath;
    QString objectKey;

    // The whole reply; only a reply with status 200 fills the credentials.
    void AnalyzeJosnToEntity(const QJsonObject &reply);
};

} // namespace zorv
