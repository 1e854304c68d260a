#include "home/loginsecretstore.h"

#include <QTimer>

namespace zorv {

// Built without QtKeychain: there is no store, so no password is remembered.
// Answers still come later, as they would from a real store.

LoginSecretStore::LoginSecretStore(QObject *parent)
    : QObject(parent)
{
}

LoginSecretStore::~LoginSecretStore() = default;

bool LoginSecretStore::isSupported()
{
    return false;
}

void LoginSecretStore::readPassword(const QString &phone)
{
    QTimer::singleShot(0, this, [this, phone] { emit passwordRead(phone, QString(), false); });
}

void LoginSecretStore::writePassword(const QString &phone, const QString &)
{
    QTimer::singleShot(0, this, [this, phone] { emit passwordWritten(phone, false); });
}

void LoginSecretStore::removePassword(const QString &phone)
{
    QTimer::singleShot(0, this, [this, phone] { emit passwordRemoved(phone, true); });
}

} // namespace zorv
