#pragma once

#include <QObject>

// Lets a held key act once. The repeats of a held key (the system's key
// repeat) are dropped before they reach a control or a shortcut, in the
// window given and in every box and dialog it owns; only the keys that move
// the focus (Tab and the arrows) and the modifiers repeat. So a held Enter
// presses a button once, as a held Space does, and a key still held when a
// box closes does nothing in the window behind it. Installed on the
// application by the window.
//
// A repeat is a key event marked as one, or a press at the very time stamp
// of the same key's release just before it: the X server sends each repeat
// as a release and a press of one time, and Qt's X11 platform marks the
// pair only when it finds the press waiting behind the release, which on a
// busy machine it does not always (docs/outside-programs.md, Qt: held keys).
class HeldKeys : public QObject
{
    Q_OBJECT

public:
    explicit HeldKeys(QObject *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_releasedKey = 0;
    quint64 m_releasedAt = 0;
};
