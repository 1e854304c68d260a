#pragma once

#include <QAtomicPointer>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The one half-transparent dark window of the process that covers a main
// window while one of a set of named dialogs is open over it. It follows the
// dialogs by filtering the events of the whole application, so any object
// carrying a listed object name drives it. GUI thread only; never deleted.
class MaskWidget : public QWidget
{
    Q_OBJECT
public:
    static MaskWidget *instance();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The window that the mask covers (not owned). Kept as a guarded
    // pointer so that a destroyed main window is simply forgotten.
    QPointer<QWidget> mainWidget;
    // Object names of the dialogs that bring up the mask (exact match).
    QStringList dialogNames;

public slots:
    void setMainWidget(QWidget *mainWidget);
    void setDialogNames(QStringList dialogNames);
    void setBgColor(QColor bgColor);
    void setOpacity(double opacity);

protected:
    void showEvent(QShowEvent *event) override;

private:
    MaskWidget();

    static QAtomicPointer<MaskWidget> s_instance;
};
