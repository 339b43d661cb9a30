#include "Frm_About.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr QChar CR = u'\r';

QRect twipsRect(int left, int top, int width, int height)
{
    return { left / 15, top / 15, width / 15, height / 15 };
}

// Captions separate their lines with a carriage return alone, which a label
// would not break on.
void setCaption(QLabel *label, QString caption)
{
    label->setText(caption.replace(CR, u'\n'));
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
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("Tamakoroについて"));
    setFixedSize(5730 / 15, 3195 / 15);
    move(2340 / 15, 1935 / 15);
    setModal(true);

    auto *picture = makeLabel("picIcon", twipsRect(240, 240, 480, 480), this);
    picture->setPixmap(icon.pixmap(32, 32));
    picture->adjustSize();

    auto *title = makeLabel("lblTitle", twipsRect(1050, 240, 4485, 480), this);
    title->setText(QStringLiteral("Tamakoro"));
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);

    m_version = makeLabel("lblVersion", twipsRect(1050, 780, 3885, 420), this);
    m_version->setText(QStringLiteral("Version 1.0"));

    m_description = makeLabel("lblDescription", twipsRect(1080, 1395, 3885, 975), this);
    QFont descriptionFont(QStringLiteral("ＭＳ Ｐゴシック"));
    descriptionFont.setPointSizeF(11.25);
    m_description->setFont(descriptionFont);

    // An etched separator: grey above, white one pixel below.
    makeLine("Line1(1)", QRect(90 / 15, 2445 / 15, (5654 - 90) / 15 + 1, 1), QColor(0x80, 0x80, 0x80), this);
    makeLine("Line1(0)", QRect(105 / 15, 2460 / 15, (5654 - 105) / 15 + 1, 2), Qt::white, this);

    m_disclaimer = makeLabel("lblDisclaimer", twipsRect(255, 2625, 3870, 465), this);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(twipsRect(4245, 2625, 1380, 345));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // Esc rejects the dialog, which closes it just as OK does.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    Load();
}

void Frm_About::Load()
{
    setCaption(m_version, QStringLiteral("Version 1.0") + CR + QStringLiteral("（ノーマルバージョン）"));
    setCaption(m_description, QStringLiteral("   !!!!!!  みんなでビンゴしませう  !!!!!!   ") + CR
                                  + QStringLiteral("Made by the Tamakoro developers") + CR
                                  + QStringLiteral("  ( the Tamakoro issue tracker )  "));
    setCaption(m_disclaimer, QStringLiteral("Free software under the MIT licence.") + CR
                                 + QStringLiteral("Copy and pass it on as the licence allows."));
}
