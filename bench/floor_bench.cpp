// The floor: a bare Qt window with as many labels and buttons as the caller
// window, in the same places, with the same texts and fonts, and nothing
// behind them. floor_bench startup | memory
#include "Application.h"
#include "FirstPaint.h"
#include "ResidentMemory.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

// Both modes end by themselves, as FirstPaint's callback leads to quit(). The child widgets belong
// to window, which is declared after app and so destroyed before it, as Qt requires of widgets.
int main(int argc, char *argv[])
{
    Application app(argc, argv);
    // Read after app exists, because QApplication takes the options it recognises out of argc and
    // argv; with nothing left the mode is startup.
    const QByteArray mode = argc > 1 ? argv[1] : "startup";

    QWidget window;
    // The caller's 9510 by 6825 twips at 15 to the pixel. The positions below use the same scale,
    // so a change to the caller's layout has to be repeated here.
    window.setFixedSize(634, 455);
    window.setWindowTitle(QStringLiteral("Floor"));
    auto font = [](const char *family, qreal points, bool bold) {
        QFont f(QString::fromUtf8(family));
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    };
    (new QPushButton(QStringLiteral("Reset"), &window))->setGeometry(8, 8, 185, 33);
    (new QCheckBox(QStringLiteral("Sound Enable"), &window))->setGeometry(392, 8, 121, 33);
    (new QPushButton(QStringLiteral("About.."), &window))->setGeometry(528, 8, 97, 33);
    for (int c = 0; c < 5; ++c) {
        auto *header = new QLabel(QString(QLatin1Char("BINGO"[c])), &window);
        header->setGeometry(16 + 40 * c, 56, 33, 25);
        header->setFont(font("Comic Sans MS", 14.25, true));
    }
    for (int i = 0; i < 75; ++i) {
        auto *cell = new QLabel(QString::number(i + 1), &window);
        // Numbers run down the columns, fifteen to each: i = 17, the number 18, lands in column 1,
        // row 2, at x 56, y 128.
        cell->setGeometry(16 + 40 * (i / 15), 80 + 24 * (i % 15), 33, 25);
        cell->setFont(font("Comic Sans MS", 12.75, true));
        cell->setAutoFillBackground(true);
        cell->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    auto *panel = new QLabel(&window);
    panel->setGeometry(224, 56, 393, 273);
    auto *display = new QLabel(QStringLiteral("Bingo!"), &window);
    display->setGeometry(224, 128, 391, 136);
    display->setFont(font("ＭＳ Ｐゴシック", 72, true));
    auto *start = new QPushButton(QStringLiteral("&Start!!"), &window);
    start->setGeometry(224, 336, 393, 113);
    start->setFont(font("Courier New", 48, true));

    // Capturing mode by reference works because exec() returns before main's locals go. Any mode
    // but memory quits at once.
    new FirstPaint(&window, [&] {
        if (mode == "memory") {
            QTimer::singleShot(1000, [] {
                std::printf("idle %lld\n", residentBytes());
                QCoreApplication::quit();
            });
        } else {
            QCoreApplication::quit();
        }
    });
    window.show();
    return app.exec();
}
