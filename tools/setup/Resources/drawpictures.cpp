// Redraws the installer's close button (close2.png); the banners are drawn
// from SVG by scripts/render-pictures.sh. Not part of the build; run it in
// this folder:
//   g++ -fPIC -std=c++17 drawpictures.cpp -o /tmp/drawpictures $(pkg-config --cflags --libs Qt5Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/drawpictures
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    int r = 0;
    QImage close(16, 16, QImage::Format_ARGB32); close.fill(Qt::transparent);
    QPainter p(&close); p.setRenderHint(QPainter::Antialiasing); p.setPen(QPen(QColor(120,120,120), 2));
    p.drawLine(3, 3, 13, 13); p.drawLine(13, 3, 3, 13); p.end();
    r |= close.save("close2.png") ? 0 : 1;
    return r;
}
