#pragma once

#include <QDialog>

namespace Ui {
class QMsg;
}

namespace zorv {

// Frameless application-modal message box with one text line, a close button
// and an OK button; both buttons only close it. The installer and the update
// copier each show it in their own look.
class QMsg : public QDialog
{
    Q_OBJECT
public:
    enum class Look { Installer, Copier };

    explicit QMsg(QWidget *parent, Look look = Look::Installer);
    ~QMsg() override;

    void setText(const QString &text);
    void centerOnParent();

private:
    Ui::QMsg *m_ui = nullptr;
};

} // namespace zorv
