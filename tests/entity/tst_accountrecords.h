/*
 * Declares the Qt Test slots for the account record tests, where each slot ending in `_data`
 * supplies the table rows for the slot of the same name without that suffix.
 */
#pragma once

#include <QObject>

class TestAccountRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginReplyToStorage();
    void loginLineMasksToken();
    void loginWithoutUserData_data();
    void loginWithoutUserData();
    void tokenNotText();
    void studentNumericAndText_data();
    void studentNumericAndText();
    void studentEmptyObjectKeepsFields();
    void storageFromPageMessage();
    void operMessage();
    void lessonOperMessage();
    void byteReplies_data();
    void byteReplies();
    void pingAddressLogLines();
};
