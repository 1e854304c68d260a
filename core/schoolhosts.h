#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace zorv {

// The school's own addresses, taken from the URL table of conf.json. The login
// token and lesson tokens travel only to these hosts; anything else (CDNs,
// stream hosts) gets requests without them. Thread-safe: request workers ask
// from their own threads.
void setSchoolHostsFromConfig(const QJsonObject &conf);
bool isSchoolUrl(const QUrl &url);

// The client version sent in "ZORV-ONLINE-VERSION": the settings value
// apiver/version, where the default is written when it is empty. Safe to call
// from any thread (uses a settings object of its own).
QString readApiVersion();

} // namespace zorv
