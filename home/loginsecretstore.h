#pragma once

#include <QObject>
#include <QString>

namespace zorv {

// The remembered login password, kept in the desktop's secret store (Secret
// Service) under the service "kavolo" with the phone number as the entry's
// name. Never in a file of ours: without a store, nothing is remembered.
// Every operation is asynchronous and answers with one signal.
//
// Threads: GUI thread only; the answers arrive there.
class LoginSecretStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kServiceName = "kavolo";

    explicit LoginSecretStore(QObject *parent = nullptr);
    ~LoginSecretStore() override;

    // Whether this build can reach a secret store at all.
    static bool isSupported();

    void readPassword(const QString &phone);
    void writePassword(const QString &phone, const QString &password);
    void removePassword(const QString &phone);

signals:
    // `found` is false when there is no entry or no store; the password is then empty.
    void passwordRead(const QString &phone, const QString &password, bool found);
    // `stored` is false when no store took the password.
    void passwordWritten(const QString &phone, bool stored);
    // `removed` is false only when a store failed to delete an entry it has.
    void passwordRemoved(const QString &phone, bool removed);
};

} // namespace zorv
