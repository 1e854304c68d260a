/*
 * Declares the record-rule test slots. Each _data slot supplies rows for the slot sharing its
 * name, and the last two slots run once without a table.
 */
#pragma once

#include <QObject>

class TestRecordRules : public QObject
{
    Q_OBJECT

private slots:
    void numericRule_data();
    void numericRule();
    void textRule_data();
    void textRule();
    void responseHead_data();
    void responseHead();
    void bytesToObject_data();
    void bytesToObject();
    void textOverloadsKeepChinese_data();
    void textOverloadsKeepChinese();
    void headCopyKeepsEveryField();
    void baseToJson();
};
