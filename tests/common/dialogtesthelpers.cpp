#include "dialogtesthelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QTimer>

#include "testsupport.h"

namespace kavolo::test {

bool saveDialogShot(QWidget *dialog, const QString &name)
{
    if (!dialog)
        return false;
    const QPixmap shot = dialog->grab();
    QImage canvas(shot.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(214, 218, 224));
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, shot);
    painter.end();
    return canvas.save(QDir(artifactsDir()).filePath(name + QStringLiteral(".png")));
}

void clickChild(QWidget *dialog, const char *objectName)
{
    auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(objectName));
    QVERIFY2(button, objectName);
    QVERIFY2(button->isVisible(), objectName);
    QTest::mouseClick(button, Qt::LeftButton);
}

int execAnswering(QDialog *dialog, std::function<void(QWidget *)> answer)
{
    // A dialog shown before exec() never becomes the active modal widget, so
    // for those being visible is enough.
    const bool shownBefore = dialog->isVisible();
    bool answered = false;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Lives on this stack frame, so it can never answer a later dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
        if (!answered && dialog->isVisible()
            && (shownBefore || QApplication::activeModalWidget() == dialog)) {
            answered = true;
            answer(dialog);
        } else if (dialog->isVisible() && sinceStart.elapsed() > kExecGuardMs) {
            // A dialog that the answer failed to close must not hang the run.
            poll.stop();
            dialog->done(kNotClosed);
        }
    });
    poll.start(kPollMs);
    const int result = dialog->exec();
    poll.stop();
    return answered ? result : kNeverModal;
}

} // namespace kavolo::test
