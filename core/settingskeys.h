#pragma once

#include <QString>

// Every key of kavolo.ini, written once.
namespace zorv::SettingsKey {

inline const QString kLog = QStringLiteral("config/log");
inline const QString kAutoLive = QStringLiteral("config/autoLive");
inline const QString kSkipVer = QStringLiteral("config/SkipVer");
inline const QString kSkipVsn = QStringLiteral("config/SkipVsn");
inline const QString kSound = QStringLiteral("config/sound");
inline const QString kRate = QStringLiteral("config/rate");
inline const QString kTheme = QStringLiteral("config/theme");
inline const QString kDevMode = QStringLiteral("config/ldev");
inline const QString kPlayer = QStringLiteral("config/player");
inline const QString kPort = QStringLiteral("config/pt");
inline const QString kDistinctId = QStringLiteral("config/distinctid");
inline const QString kGamma = QStringLiteral("config/gamma");
inline const QString kCameraName = QStringLiteral("config/CamerName");
// The identity text that the classroom program sends first on its link.
inline const QString kClassKey = QStringLiteral("config/classKey");
inline const QString kApiVersion = QStringLiteral("apiver/version");
inline const QString kDownloadPath = QStringLiteral("downloadpath");
inline const QString kLoginAutoSave = QStringLiteral("login/autosave");
inline const QString kLoginPhone = QStringLiteral("login/phoneNumber");
inline const QString kLoginPassword = QStringLiteral("login/passWord");

// The group that XmlOperation::setConfigValue/getConfigValue address.
inline const QString kConfigGroupPrefix = QStringLiteral("config/");

inline const QString kDefaultApiVersion = QStringLiteral("2.7.4");
inline const QString kDefaultTheme = QStringLiteral("playres");
constexpr int kDefaultPort = 8989;
inline const QString kDefaultClassKey = QStringLiteral("KAVOLO_QUENBRIX_LINK_KEY");
// A port value that older installations stored by mistake; read as the default.
constexpr int kLegacyWrongPort = 8998;

} // namespace zorv::SettingsKey

namespace zorv {

// The settings file beside the program.
QString settingsFilePath();
// Makes kavolo.ini readable by its owner only (it holds the login name).
void restrictSettingsFile(const QString &path);

} // namespace zorv
