/*
 * Emits click on every mouse press, then lets QLabel handle the press as usual.
 */
#include "common/picturelabel.h"

#include <QMouseEvent>

PictureLabel::PictureLabel(QWidget *parent)
    : QLabel(parent)
{
}

void PictureLabel::mousePressEvent(QMouseEvent *event)
{
    emit click();
    QLabel::mousePressEvent(event);
}
