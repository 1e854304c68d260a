#pragma once

#include <QString>

class QWidget;

namespace kavolo::test {

class SchoolServer;

// What the tests of the lesson frames' buttons over the picture share.

// startLessonContext(server, token), then the client's style sheet on the
// whole application, as the pupil sees the frame. False when either fails.
bool startOverlayContext(SchoolServer &server, const QString &token);

// A person's click on `target`: waits until the layout has settled so that
// the pointer rests on `target` and it is what lies at that screen point,
// then clicks there through its top-level window. Records a test failure
// (callers check QTest::currentTestFailed()) when it never gets there.
void clickOnScreen(QWidget *target);

} // namespace kavolo::test
