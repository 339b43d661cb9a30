/*
 * Turns a message into accessibility events, by one of two routes chosen at compile time from the
 * Qt version. From 6.8 on, announce() sends at once for an active window and otherwise leaves the
 * message to eventFilter(), which sends it on activation. Before 6.8 it always sends at once,
 * through a Notification that the installed factory makes for the Announcer. Both routes end in
 * send(), which reads m_message when it runs, so just the latest message is kept.
 */
#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// The announcer as the screen reader sees it: a notification named by the
// last message, whose parent is the window but which the window does not
// list among its children.
class Notification : public QAccessibleObject
{
public:
    explicit Notification(Announcer *announcer) : QAccessibleObject(announcer) { }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_message : QString(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

    void setMessage(const QString &message) { m_message = message; }

private:
    QString m_message;
};

QAccessibleInterface *notificationFactory(const QString &className, QObject *object)
{
    // Qt offers every factory each object it needs an interface for; null leaves the others to be
    // handled elsewhere.
    if (className == QLatin1String("Announcer") && object)
        return new Notification(static_cast<Announcer *>(object));
    return nullptr;
}
#endif

} // namespace

Announcer::Announcer(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("Announcer"));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QAccessible::installFactory(notificationFactory);
#endif
}

void Announcer::announce(const QString &message)
{
    m_message = message;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!m_window->isActiveWindow()) {
        // Restarted by each message, while the filter is installed just once. With messages at 0
        // and 1500 ms and activation at 3000 ms, the second is 1500 ms old and is still sent.
        m_waitingSince.start();
        if (!m_waiting) {
            m_waiting = true;
            m_window->installEventFilter(this);
        }
        return;
    }
#endif
    send();
}

bool Announcer::eventFilter(QObject *watched, QEvent *event)
{
    // Once the window's focus has been reported too.
    if (event->type() == QEvent::WindowActivate && m_waiting) {
        m_waiting = false;
        m_window->removeEventFilter(this);
        if (!m_waitingSince.hasExpired(StaleAfter))
            QTimer::singleShot(0, this, &Announcer::send);
    }
    // The base class returns false, so the window still receives its activation.
    return QObject::eventFilter(watched, event);
}

void Announcer::send()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(m_window, m_message);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&event);
#else
    // The cast relies on the constructor having installed the factory. Qt caches the interface, so
    // the name set here is the one read when the events below are handled.
    static_cast<Notification *>(QAccessible::queryAccessibleInterface(this))->setMessage(m_message);
    // The screen reader may keep the name it read last time.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
