#include "dialogtesthelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>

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
    bool answered = false;
    answerNextModal([&answered, answer](QWidget *modal) {
        answered = true;
        answer(modal);
    });
    // A dialog that the answer failed to close must not hang the test run.
    auto running = std::make_shared<bool>(true);
    QTimer::singleShot(kExecGuardMs, dialog, [dialog, running] {
        if (*running)
            dialog->done(kNotClosed);
    });
    const int result = dialog->exec();
    *running = false;
    return answered ? result : kNeverModal;
}

} // namespace kavolo::test
