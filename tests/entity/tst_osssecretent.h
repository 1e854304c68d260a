/*
 * Declares the credential-reply slots; reply_data supplies rows for reply.
 */
#pragma once

#include <QObject>

class TestOssSecretEnt : public QObject
{
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
    void copyKeepsEveryField();
};
