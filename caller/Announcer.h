#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QWidget;

// Has a screen reader speak a short message at once, while nothing on the
// screen changes. The message goes to Qt's accessibility events, which reach
// a screen reader if there is one.
//
// Where Qt has announcement events, the message goes out as one. Before,
// the message becomes the name of a notification that is never drawn and
// that is reported as shown; a message then replaces one announced just
// before it. The notification belongs to the window but is not among its
// children, so nothing that walks the window meets it.
//
// Where the message goes out as an announcement, one for a window that is
// not active (a message box has just closed over it) waits until the window
// is active again, so that the window's coming back does not cut it short.
// A message that has waited longer than StaleAfter is dropped: it no longer
// speaks of what the host has just done.
class Announcer : public QObject
{
    Q_OBJECT

public:
    static constexpr int StaleAfter = 2000; // milliseconds

    // Speaks for the window it belongs to, its parent.
    explicit Announcer(QWidget *window);

    void announce(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void send();

    QWidget *m_window;
    QString m_message;
    bool m_waiting = false;
    QElapsedTimer m_waitingSince;
};
