/*
 * Starts the overlay tests' process context with the client's style sheet applied to the whole
 * application. Clicks a widget only once the pointer has reached it and the widget is what lies at
 * that screen point.
 */
#include "overlayfixture.h"

#include "lessoncontext.h"
#include "testsupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace kavolo::test {

bool startOverlayContext(SchoolServer &server, const QString &token)
{
    if (!startLessonContext(server, token))
        return false;
    // An unreadable resource gives an empty sheet, which counts as a failed start.
    const QString sheet = clientStyleSheet();
    if (sheet.isEmpty())
        return false;
    qApp->setStyleSheet(sheet);
    return true;
}

void clickOnScreen(QWidget *target)
{
    // Retried until the pointer sits on the target; the failure message names whatever widget
    // covers the target's centre instead.
    QTRY_VERIFY2(pointerOnto(target),
                 qPrintable(target->objectName() + QStringLiteral(" lies under ")
                            + nameAtScreenPoint(target->mapToGlobal(target->rect().center()))));
    QVERIFY(clickAtScreenPoint(target));
}

} // namespace kavolo::test
