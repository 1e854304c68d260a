#pragma once

#include "common/framelesswindow.h"

#include <QMutex>
#include <QPixmap>
#include <QVector>

class LayoutWidget;
class QLabel;
class QPushButton;
struct PictureItem;

// The frameless window in which the live and replay frames show the chat
// pictures of a lesson one at a time, with previous, next and close
// buttons. The frame owns the PictureItem records and keeps them alive as
// long as the viewer holds its list. GUI thread only.
class PictureViewer : public zorv::FramelessWindow
{
    Q_OBJECT
public:
    PictureViewer();
    ~PictureViewer() override;

    // Keeps a copy of the list; previous and next are shown only when there
    // is more than one picture.
    void setPixmapList(QVector<PictureItem *> pictures);
    // Makes `index` current when it lies in the list and puts its picture on
    // the label; false when the index is out of range or the picture has not
    // been downloaded yet (the old picture then stays).
    bool showPixmap(int index);
    // The position of the current picture, so that a frame can show it
    // again once it has been downloaded.
    int currentIndex() const { return m_currentIndex; }

    // A copy of `source` whose corners outside a rounded rectangle of
    // `radius` are transparent; null for a null source.
    static QPixmap getRoundRectPixmap(const QPixmap &source, int radius);

private:
    void initialize();
    void showNext();
    void showPrevious();

    // Guards the index change of the previous and next steps.
    QMutex m_mutex;
    int m_currentIndex = 0;
    QVector<PictureItem *> m_pictures;
    LayoutWidget *m_layoutWidget = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_previousButton = nullptr;
    QLabel *m_pictureLabel = nullptr;
};
