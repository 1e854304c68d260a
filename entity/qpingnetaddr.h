#pragma once

#include "entity/qbaseentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zorv {

// The host that the network probe pings.
class QPingNetAddr : public QBaseEntity
{
public:
    QString pull_domain;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QByteArray &bytes);
};

} // namespace zorv
