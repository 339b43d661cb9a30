#include "Narrator.h"

#include "Announcer.h"
#include "Frm_Bingo.h"
#include "Words.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>

namespace {

// The mark the narrator leaves on the display it was handed, by which its
// accessibility factory knows it.
constexpr char DisplayMark[] = "tamakoro-narrated-display";

// Whether a screen reader hears the new name of the focused control with the
// Qt built against (docs/developers.md, With a screen reader); where it does
// not, the roll's start is announced instead.
constexpr bool FocusNameChangesHeard = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);
// Whether, at a draw, the call goes to the screen reader before the Start
// button's new name, so that a screen reader that may take the name first
// has the call already; where the screen reader that comes with the Qt built
// against would cut the call short with a name told after it, the name goes
// first (docs/developers.md, With a screen reader).
constexpr bool CallBeforeFocusName = QT_VERSION >= QT_VERSION_CHECK(6, 11, 0);

// The display to a screen reader: named by the text it shows, as any label,
// but without a report of every value of a roll. A name set on the label
// keeps QLabel from reporting each new text; the narrator reports the name
// when a call or "Bingo!" comes to stay.
class DisplayAccessible : public QAccessibleWidget
{
public:
    explicit DisplayAccessible(QLabel *display) : QAccessibleWidget(display, QAccessible::StaticText) { }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const QLabel *>(widget())->text() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

// The caller window is the application's frame to a screen reader; as a
// plain QWidget it would be reported as a filler.
QAccessibleInterface *windowFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("Frm_Bingo"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("QLabel") && object->property(DisplayMark).toBool())
        return new DisplayAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

void reportName(QObject *object)
{
    QAccessibleEvent event(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// Keeps back the reports of one object's new name and passes every other
// event on to where it went before, until released.
class HeldName
{
public:
    static void hold(QObject *object)
    {
        if (s_held)
            return;
        s_held = object;
        s_passOn = QAccessible::installUpdateHandler(filter);
    }
    // Reports the name as it is now.
    static void release()
    {
        if (!s_held)
            return;
        QObject *object = s_held;
        s_held = nullptr;
        QAccessible::installUpdateHandler(s_passOn);
        reportName(object);
    }

private:
    static void filter(QAccessibleEvent *event)
    {
        if (event->type() == QAccessible::NameChanged && event->object() == s_held)
            return;
        // With no handler of its own, Qt hands the event to the screen reader's bridge.
        QAccessible::installUpdateHandler(s_passOn);
        QAccessible::updateAccessibility(event);
        s_passOn = QAccessible::installUpdateHandler(filter);
    }

    static inline QObject *s_held = nullptr;
    static inline QAccessible::UpdateHandler s_passOn = nullptr;
};

} // namespace

Narrator::Narrator(Frm_Bingo *window, bool callsSpokenAloud)
    : QObject(window)
    , m_callsSpokenAloud(callsSpokenAloud)
{
    QAccessible::installFactory(windowFactory);
    m_announcer = new Announcer(window);
    connect(window, &Frm_Bingo::rollStarted, this, &Narrator::onRollStarted);
    connect(window, &Frm_Bingo::drawing, this, &Narrator::onDrawing);
    connect(window, &Frm_Bingo::drawn, this, &Narrator::onDrawn);
    // Orca 48 reads the end box's description in place of its text, which
    // is not English.
    connect(window, &Frm_Bingo::endBoxOpening, this, [this](QMessageBox *box, int number) {
        box->setAccessibleDescription(m_callsSpokenAloud ? QString() : Words::lastCall(number));
    });
    connect(window, &Frm_Bingo::endBoxClosed, this, [] { HeldName::release(); });
    connect(window, &Frm_Bingo::newGame, this, &Narrator::onNewGame);
}

void Narrator::describeDisplay(QLabel *display)
{
    display->setProperty(DisplayMark, true);
    m_display = display;
}

void Narrator::speakOf(QAbstractButton *start, const std::array<QLabel *, NumberPool::Size> &cells)
{
    m_start = start;
    m_cells = cells;
}

void Narrator::onRollStarted()
{
    if constexpr (!FocusNameChangesHeard)
        m_announcer->announce(Words::rolling());
}

void Narrator::onDrawing(bool last)
{
    // At the last draw the end box comes at once, and the screen reader
    // reads it after whatever it is saying: the button's new name, told
    // first, would keep the call waiting behind it and the box's title. The
    // name is told once the box has closed, when the button is no longer the
    // focus and nothing is said of it. At any other draw, where the call goes
    // first, the name is told right after the call.
    if (FocusNameChangesHeard && (last || CallBeforeFocusName))
        HeldName::hold(start());
}

void Narrator::onDrawn(int number, bool last)
{
    reportName(display());
    // Where the call does not go first, after the button's new name, which
    // would cut short whatever the screen reader was to say before it. The
    // end goes with the last call: an announcement made right after another
    // may take its place unread.
    if (!m_callsSpokenAloud)
        m_announcer->announce(Words::atDraw(number, last));
    cell(number)->setAccessibleName(Words::cellName(number, true));
    if (CallBeforeFocusName && !last)
        HeldName::release();
}

void Narrator::onNewGame()
{
    reportName(display());
    for (int number = 1; number <= NumberPool::Size; ++number) {
        const QString name = Words::cellName(number, false);
        if (cell(number)->accessibleName() != name)
            cell(number)->setAccessibleName(name);
    }
    m_announcer->announce(Words::newGame());
}

QAbstractButton *Narrator::start() const
{
    return m_start;
}

QLabel *Narrator::cell(int number) const
{
    return m_cells[number - 1];
}

QLabel *Narrator::display() const
{
    return m_display;
}
