#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Answers the program's message boxes as a person would, while it lives:
// once a box is up, from its own event loop, it notes what the box shows,
// runs `shown` and clicks the answer, so that the click that opened the box
// returns with it answered.
class BoxAnswerer : public QObject
{
public:
    // What a box showed.
    struct Box
    {
        QString text;
        QString caption;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        // What a screen reader reads for it after its title.
        QString description;
        // Where it stood, in global coordinates.
        QRect frame;
    };

    BoxAnswerer() { qApp->installEventFilter(this); }

    // The button clicked on a box that has it; any other box gets Ok.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Off: the boxes are noted and left for the test to answer.
    bool answering = true;
    // Runs once the box is up and noted.
    std::function<void(QMessageBox *)> shown;
    QList<Box> boxes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show)
            QTimer::singleShot(0, box, [this, box] { up(box); });
        return false;
    }

private:
    // Once the box is up and placed, in its own event loop.
    void up(QMessageBox *box)
    {
        QPushButton *defaultButton = box->defaultButton();
        boxes.append({ box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                       defaultButton ? box->standardButton(defaultButton) : QMessageBox::NoButton,
                       box->accessibleDescription(), box->frameGeometry() });
        if (shown)
            shown(box);
        if (answering)
            box->button(box->button(answer) ? answer : QMessageBox::Ok)->click();
    }
};
