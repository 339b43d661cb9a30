#include "Frm_About.h"

#include "SchemeColours.h"
#include "Twips.h"
#include "Version.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr QChar CR = u'\r';

// Captions separate their lines with a carriage return alone, which a label
// would not break on.
void setCaption(QLabel *label, QString caption)
{
    label->setText(caption.replace(CR, u'\n'));
}

// A caption in the system's font keeps it where it fits its label; where the
// system's font is too large for the label (GTK's and Plasma's 10 points for
// the version's two lines in 28 pixels), the same face at the largest size,
// in half points, at which it fits.
void fitCaption(QLabel *label)
{
    label->setFont(QFont());
    QFont font = label->font();
    const QRect room = label->contentsRect();
    const auto fits = [&] {
        return room.contains(QFontMetrics(font).boundingRect(room, int(label->alignment()), label->text()));
    };
    while (!fits() && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    if (font != label->font())
        label->setFont(font);
}

QLabel *makeLabel(const char *name, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

// The etched lines are a separator to a screen reader; as plain widgets they
// would be unnamed fillers.
QAccessibleInterface *separatorFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QWidget") && object && object->objectName().startsWith(QLatin1String("Line1("))
        && qobject_cast<Frm_About *>(object->parent()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Separator);
    return nullptr;
}

QWidget *makeLine(const char *name, const QRect &geometry, const QColor &colour, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    line->setGeometry(geometry);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

Frm_About::Frm_About(const QIcon &icon, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    QAccessible::installFactory(separatorFactory);
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("Tamakoroについて"));
    setFixedSize(Twips::size(5730, 3195));
    // Over the caller, wherever it has been moved: the two client areas share
    // their centre, and the window manager's title bar goes above. Without
    // a caller, at a place of its own on the screen.
    if (parent) {
        const QRect caller = parent->window()->geometry();
        setGeometry(QRect(caller.topLeft() + QPoint((caller.width() - width()) / 2, (caller.height() - height()) / 2),
                          size()));
    } else {
        move(Twips::point(2340, 1935));
    }
    setModal(true);
    // The system's window background, where the texts' fixed black reads on it.
    QPalette palette = this->palette();
    SchemeColours::apply(palette, QPalette::Window, Qt::black, SchemeColours::LightWindow);
    setPalette(palette);

    auto *picture = makeLabel("picIcon", Twips::rect(240, 240, 480, 480), this);
    picture->setPixmap(icon.pixmap(32, 32));
    picture->setAccessibleName(QStringLiteral("Tamakoro icon"));
    picture->adjustSize();

    auto *title = makeLabel("lblTitle", Twips::rect(1050, 240, 4485, 480), this);
    title->setText(QStringLiteral("Tamakoro"));
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);

    m_version = makeLabel("lblVersion", Twips::rect(1050, 780, 3885, 420), this);
    m_version->setText(QStringLiteral("Version " TAMAKORO_VERSION));

    m_description = makeLabel("lblDescription", Twips::rect(1080, 1395, 3885, 975), this);
    QFont descriptionFont(QStringLiteral("ＭＳ Ｐゴシック"));
    descriptionFont.setPointSizeF(11.25);
    m_description->setFont(descriptionFont);

    // An etched separator: grey above, white one pixel below; the white line
    // is two pixels wide.
    makeLine("Line1(1)", QRect(Twips::point(90, 2445), QPoint(Twips::toPixels(5654), Twips::toPixels(2445))),
             QColor(0x80, 0x80, 0x80), this);
    makeLine("Line1(0)", QRect(Twips::point(105, 2460), QPoint(Twips::toPixels(5654), Twips::toPixels(2460) + 1)),
             Qt::white, this);

    m_disclaimer = makeLabel("lblDisclaimer", Twips::rect(255, 2625, 3870, 465), this);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(Twips::rect(4245, 2625, 1380, 345));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // Esc rejects the dialog, which closes it just as OK does.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    Load();
}

void Frm_About::Load()
{
    setCaption(m_version, QStringLiteral("Version " TAMAKORO_VERSION) + CR + QStringLiteral("（ノーマルバージョン）"));
    setCaption(m_description, QStringLiteral("   !!!!!!  みんなでビンゴしませう  !!!!!!   ") + CR
                                  + QStringLiteral("Made by the Tamakoro developers") + CR
                                  + QStringLiteral("  ( the Tamakoro issue tracker )  "));
    setCaption(m_disclaimer, QStringLiteral("Free software under the MIT licence.") + CR
                                 + QStringLiteral("Copy and share it as the licence allows."));
    fitCaption(m_version);
    fitCaption(m_disclaimer);
}

void Frm_About::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
