/*
 * Declares the viewing-record test slots. Each _data slot supplies rows for the slot with the same
 * name, and the others run once.
 */
#pragma once

#include <QObject>

class TestViewingRecords : public QObject
{
    Q_OBJECT

private slots:
    void heartbeatBody();
    void finishReportAndEvaluationQuery();
    void finishReply_data();
    void finishReply();
    void evaluationReply_data();
    void evaluationReply();
    void snapshot();
    void videoOrder_data();
    void videoOrder();
    void videoDataShapes();
    void videoEntry();
    void copyKeepsEntriesAfterReread();
    void teacher();
};
