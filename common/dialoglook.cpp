/*
 * Gives a panel a soft, unoffset black drop shadow; the effect is parented to the panel and
 * replaces any graphics effect it had.
 */
#include "common/dialoglook.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace zorv {

namespace {

constexpr int kShadowBlurRadiusPx = 15;
constexpr int kShadowAlpha = 50;

} // namespace

void addPanelShadow(QWidget *panel)
{
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, kShadowAlpha));
    shadow->setBlurRadius(kShadowBlurRadiusPx);
    panel->setGraphicsEffect(shadow);
}

} // namespace zorv
