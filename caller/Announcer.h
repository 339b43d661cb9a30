#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class QWidget;

// Has a screen reader speak a short message at once, while nothing on the
// screen changes; without a screen reader it does nothing.
//
// From Qt 6.8 on the message goes out as an announcement, which Orca 48
// speaks. Qt 6.4 has no announcements; there the message becomes the name of
// this object, which the screen reader knows as a notification that is never
// drawn, and the notification is reported as shown: Orca 43 speaks a shown
// notification ("notification B 7"), reading its name when it comes to the
// event, so there a message replaces one announced just before it. The
// object is not among the window's children, so nothing that walks the
// window meets it.
//
// With Qt 6.8, a message for a window that is not active (a message box has
// just closed over it) waits until the window is active again: Orca 48 cuts
// short what it has still to say when a window becomes active. Orca 43 lets
// the notification finish.
class Announcer : public QObject
{
    Q_OBJECT

public:
    // Whether a screen reader hears the new name of the focused control.
    // Before 6.8, Qt's name-change event carries the object instead of the
    // name, and Orca says nothing.
    static constexpr bool FocusNameChangesHeard = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);

    // Speaks for the window it belongs to, its parent.
    explicit Announcer(QWidget *window);

    void announce(const QString &message);

    // The last message, which the notification carries as its name.
    QString message() const { return m_message; }

signals:
    // Every message, with or without a screen reader; for tests.
    void announced(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send();

    QWidget *m_window;
    QString m_message;
    bool m_waiting = false;
};
