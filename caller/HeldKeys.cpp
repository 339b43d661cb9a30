#include "HeldKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// The keys whose repeats go on: they move the focus, or, as modifiers,
// press nothing of themselves.
bool repeats(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return true;
    default:
        return false;
    }
}

// The window itself, or a control, box or dialog it owns.
bool ownedBy(const QObject *object, const QObject *window)
{
    for (; object; object = object->parent()) {
        if (object == window)
            return true;
    }
    return false;
}

} // namespace

HeldKeys::HeldKeys(QObject *window)
    : QObject(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool HeldKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    bool repeat = key->isAutoRepeat();
    if (type == QEvent::KeyRelease) {
        m_releasedKey = key->key();
        m_releasedAt = key->timestamp();
    } else if (key->timestamp() != 0 && key->key() == m_releasedKey && key->timestamp() == m_releasedAt) {
        repeat = true;
    }
    if (!repeat || repeats(key->key()) || !ownedBy(watched, parent()))
        return false;
    // A shortcut override taken here keeps the repeat from pressing a
    // shortcut (Alt+S, a box's mnemonic); the key press that follows it is
    // dropped here as well.
    key->accept();
    return true;
}
