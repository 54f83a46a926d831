// quil-screen-grab FILE.png: saves what the X display shows, for the demo's
// look at the window under Xvfb, where nobody sees the screen.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quil-screen-grab FILE.png\n", stderr);
    return 64;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "quil-screen-grab: could not save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
