#include "home/loginsecretstore.h"

#include "core/logging.h"

#include <qt5keychain/keychain.h>

namespace zorv {

namespace {

// The insecure fallback of QtKeychain writes the password into a plain
// settings file; a password is kept in a real secret store or not at all.
//
// A job has no parent: the secret service answers through a callback that
// holds the job itself, so a job deleted with its store would be written to
// after it is gone. Each job deletes itself once it has finished; the store
// only listens while it lives.
template<typename Job>
Job *makeJob(const QString &phone)
{
    auto job = new Job(QString::fromLatin1(LoginSecretStore::kServiceName));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(phone);
    return job;
}

void logFailure(const char *what, QKeychain::Job *job)
{
    ZLOG_AS("zorv::LoginSecretStore") << what << " failed: " << int(job->error()) << " " << job->errorString();
}

} // namespace

LoginSecretStore::LoginSecretStore(QObject *parent)
    : QObject(parent)
{
}

LoginSecretStore::~LoginSecretStore() = default;

bool LoginSecretStore::isSupported()
{
    return true;
}

void LoginSecretStore::readPassword(const QString &phone)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(phone);
    connect(job, &QKeychain::Job::finished, this, [this, phone](QKeychain::Job *done) {
        auto read = static_cast<QKeychain::ReadPasswordJob *>(done);
        const bool found = read->error() == QKeychain::NoError;
        if (!found && read->error() != QKeychain::EntryNotFound)
            logFailure("read", read);
        emit passwordRead(phone, found ? read->textData() : QString(), found);
    });
    job->start();
}

void LoginSecretStore::writePassword(const QString &phone, const QString &password)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(phone);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, phone](QKeychain::Job *done) {
        const bool stored = done->error() == QKeychain::NoError;
        if (!stored)
            logFailure("write", done);
        emit passwordWritten(phone, stored);
    });
    job->start();
}

void LoginSecretStore::removePassword(const QString &phone)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(phone);
    connect(job, &QKeychain::Job::finished, this, [this, phone](QKeychain::Job *done) {
        const QKeychain::Error error = done->error();
        // No entry, or no store at all, leaves nothing behind either.
        const bool removed = error == QKeychain::NoError || error == QKeychain::EntryNotFound
                             || error == QKeychain::NoBackendAvailable;
        if (!removed)
            logFailure("remove", done);
        emit passwordRemoved(phone, removed);
    });
    job->start();
}

} // namespace zorv
