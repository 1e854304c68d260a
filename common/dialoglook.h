#pragma once

#include <QString>

class QWidget;

namespace zorv {

// The window title shared by the client's dialogs.
inline const QString kDialogTitle = QStringLiteral("Vantrel");

// The soft shadow around the white panel of the common dialogs.
void addPanelShadow(QWidget *panel);

} // namespace zorv
