/*
 * Fills the upload credentials from a server reply: the response head is read first, then
 * endpoint, bucket and path come from `data` and the four key fields from `data.Credentials`.
 */
#include "entity/qosssecretent.h"

namespace zorv {

void QOssSecretEnt::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    AnalyzeResponseHead(reply);
    // Any other status returns before the credential fields are touched, so they keep the values
    // of an earlier read.
    if (status_code != 200)
        return;
    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    const QJsonObject credentials = jsonValueToObject(data.value(QStringLiteral("Credentials")));
    endpoint = jsonValueToString(data.value(QStringLiteral("endpoint")));
    bucket = jsonValueToString(data.value(QStringLiteral("bucket")));
    AccessKeySecret = jsonValueToString(credentials.value(QStringLiteral("AccessKeySecret")));
    AccessKeyId = jsonValueToString(credentials.value(QStringLiteral("AccessKeyId")));
    Expiration = jsonValueToString(credentials.value(QStringLiteral("Expiration")));
    SecurityToken = jsonValueToString(credentials.value(QStringLiteral("SecurityToken")));
    path = jsonValueToString(data.value(QStringLiteral("path")));
}

} // namespace zorv
