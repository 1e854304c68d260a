#pragma once

#include <QString>
#include <QTest>
#include <QDialog>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace kavolo::test {

// Saves a screenshot of a translucent dialog laid on a grey backdrop, so its
// white panel and shadow show as a person would see them over a window.
bool saveDialogShot(QWidget *dialog, const QString &name);

// Clicks the named button of a dialog; fails the test when it is missing.
void clickChild(QWidget *dialog, const char *objectName);

// Runs `dialog`'s exec() while `answer` acts on it once it is the active
// modal widget (or, when it was shown before, once exec() runs); returns exec()'s result, kNeverModal when the dialog never became
// modal, kNotClosed when it was still open after kExecGuardMs.
int execAnswering(QDialog *dialog, std::function<void(QWidget *)> answer);
constexpr int kNeverModal = -1;
constexpr int kNotClosed = -2;
constexpr int kExecGuardMs = 30000;
constexpr int kPollMs = 50;

} // namespace kavolo::test
