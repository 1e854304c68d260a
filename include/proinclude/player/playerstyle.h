#pragma once

#include <QString>

// Style sheets of the player control bars, built at run time. Each function
// takes the object name of the widget it styles and returns the sheet for
// that widget; the primary-class look is chosen when the current lesson's
// class kind is "2". Images come from the current theme, or from the
// compiled-in ":/icon/playres/" when the theme lacks them. GUI thread only.
namespace zorv::PlayerStyle {

QString playButton(const QString &name, const QString &state);
QString audioButton(const QString &name, int volume);
QString fullScreenButton(const QString &name, const QString &state);
QString rateMenuButton(const QString &name);
QString rateOptionButton(const QString &name, const bool &selected);
QString volumeSlider(const QString &name);
void ratePopup(QString &panelSheet, const QString &panelName, const QString &containerName,
               QString &containerSheet);
void volumePopup(QString &panelSheet, const QString &panelName, const QString &containerName,
                 QString &containerSheet);
void popupPanel(int &width, int &height, QString &panelSheet, const QString &panelName,
                const QString &containerName, QString &containerSheet);
QString transparentButton(const QString &name);
QString spacerWidget(const QString &name);

} // namespace zorv::PlayerStyle
