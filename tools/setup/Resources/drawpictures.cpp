// Redraws the placeholder pictures of the installer (install.jpg, close2.png)
// and of the uninstaller (uninstall.jpg, uninstallSucc.jpg, to be moved to
// tools/remover/Resources). Not part of the build; run it in this folder:
//   g++ -fPIC -std=c++17 drawpictures.cpp -o /tmp/drawpictures $(pkg-config --cflags --libs Qt5Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/drawpictures
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QFont>
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    auto make = [](int w, int h, QColor bg, QColor fg, const QString &text, const QString &file) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(bg);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, w, h); g.setColorAt(0, bg.lighter(115)); g.setColorAt(1, bg.darker(110));
        p.fillRect(img.rect(), g);
        p.setPen(Qt::NoPen); p.setBrush(fg.lighter(150));
        p.drawEllipse(QPointF(w * 0.8, h * 0.3), h * 0.35, h * 0.35);
        p.setPen(fg); QFont f; f.setPixelSize(h / 6); f.setBold(true); p.setFont(f);
        p.drawText(img.rect(), Qt::AlignCenter, text);
        p.end();
        return img.save(file) ? 0 : 1;
    };
    int r = 0;
    r |= make(750, 280, QColor(17, 190, 152), Qt::white, "Vantrel", "install.jpg");
    r |= make(750, 280, QColor(120, 140, 160), Qt::white, "Vantrel", "uninstall.jpg");
    r |= make(750, 280, QColor(17, 190, 152), Qt::white, "Vantrel  OK", "uninstallSucc.jpg");
    QImage close(16, 16, QImage::Format_ARGB32); close.fill(Qt::transparent);
    QPainter p(&close); p.setRenderHint(QPainter::Antialiasing); p.setPen(QPen(QColor(120,120,120), 2));
    p.drawLine(3, 3, 13, 13); p.drawLine(13, 3, 3, 13); p.end();
    r |= close.save("close2.png") ? 0 : 1;
    return r;
}
