/*
 * Declares the Qt Test slots for the lesson-info record tests, where each slot ending in `_data`
 * supplies the table rows for its namesake.
 */
#pragma once

#include <QObject>

class TestLessonInfoEnt : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void readsFullReply();
    void emptyDataAfterFullReply();
    void otherStatusChangesOnlyHead_data();
    void otherStatusChangesOnlyHead();
    void dataNotAnObject();
    void lessonVideoStatus_data();
    void lessonVideoStatus();
    void queries();
    void toJsonByCourseMode_data();
    void toJsonByCourseMode();
    void toJsonTypesAndOmittedMembers();
    void courseTypeName_data();
    void courseTypeName();
    void videoDataCopySurvivesReread();
};
