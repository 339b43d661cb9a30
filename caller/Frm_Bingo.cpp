#include "Frm_Bingo.h"

#include "Calls.h"
#include "Captions.h"
#include "Frm_About.h"
#include "HeldKeys.h"
#include "MidiPlayer.h"
#include "Narrator.h"
#include "RoomVoice.h"
#include "SchemeColours.h"
#include "Twips.h"
#include "Voice.h"
#include "Words.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

const QString StartCaption = QStringLiteral("&Start!!");
const QString StopCaption = QStringLiteral("&Stop!!");
// What the display shows before the first draw.
const QString ReadyText = QStringLiteral("Bingo!");
constexpr int DisplayPointSize = 72;
// The colours of a drawn number's cell, which the blink swaps.
const QColor MarkedBack(0xFF, 0x00, 0x00);
const QColor MarkedText(0xFF, 0xFF, 0x00);
// The roll and blink timers' intervals, in milliseconds.
constexpr int RollInterval = 60;
constexpr int BlinkInterval = 400;

// The board, in twips: the header of column c and the cell of row r under
// it, and the size they share.
constexpr int BoardLeft = 240;
constexpr int HeaderTop = 840;
constexpr int CellsTop = 1200;
constexpr int ColumnPitch = 600;
constexpr int RowPitch = 360;
constexpr int CellWidth = 495;
constexpr int CellHeight = 375;
constexpr int PanelLeft = 3360;

const QColor WindowGrey(0xC0, 0xC0, 0xC0);

QFont makeFont(const QString &family, qreal pointSize, bool bold, bool italic = false)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// A label's colours are its palette's window and window-text colours; the
// blink reads them back from there.
void setColours(QLabel *label, const QColor &back, const QColor &text)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, back);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
}

// A thin single border: one grey line on all four sides, which shows on a
// white cell, a marked one and around the black panel alike. A panel frame
// draws its top and left in the palette's dark colour and its bottom and
// right in the light one, and neither changes with the cell's colours.
void setThinBorder(QLabel *label)
{
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Light, QColor(0x80, 0x80, 0x80));
    label->setPalette(palette);
}

// A cell's digits: the system's button text, where it reads on the white.
QColor buttonText()
{
    return SchemeColours::systemOr(QPalette::ButtonText, Qt::white, SchemeColours::LightText);
}

void setPointSize(QLabel *label, qreal size)
{
    QFont font = label->font();
    font.setPointSizeF(size);
    label->setFont(font);
}

// A button's caption and the name a screen reader reads for it, together.
void setCaption(QAbstractButton *button, const QString &caption)
{
    button->setAccessibleName(Captions::AccessibleName(caption));
    button->setText(caption);
}

} // namespace

Frm_Bingo::Frm_Bingo(std::unique_ptr<Voice> voice, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_pool(m_random)
{
    // Before any control, so that a screen reader meets them as it describes.
    m_narrator = new Narrator(this, voice != nullptr);
    setObjectName(QStringLiteral("Frm_Bingo"));
    setWindowTitle(QStringLiteral("Tamakoro"));
    // The 32-pixel picture, or its vector drawing where it would be enlarged.
    setWindowIcon(QIcon(qApp->devicePixelRatio() > 1 ? QStringLiteral(":/icons/tamakoro.svg")
                                                      : QStringLiteral(":/icons/tamakoro.png")));
    setFixedSize(Twips::size(9510, 6825));
    move(Twips::point(45, 330));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, WindowGrey);
    setPalette(palette);
    setAutoFillBackground(true);

    m_reset = new QPushButton(this);
    setCaption(m_reset, QStringLiteral("Reset"));
    m_reset->setAccessibleDescription(QStringLiteral("Asks, then clears the board for a new game"));
    m_reset->setObjectName(QStringLiteral("Btn_Reset"));
    m_reset->setGeometry(Twips::rect(120, 120, 2775, 495));
    m_reset->setFont(makeFont(QStringLiteral("Arial"), 9, false, true));

    m_player = new MidiPlayer(this);
    m_player->setObjectName(QStringLiteral("MMControl1"));

    m_work = new QLabel(QStringLiteral("0"), this);
    // A name of its own keeps the label from telling a screen reader of each
    // new roll value; it is never shown.
    m_work->setAccessibleName(QStringLiteral("Work value"));
    m_work->setObjectName(QStringLiteral("Lbl_Wrk"));
    m_work->setGeometry(Twips::rect(4080, 120, 1935, 495));
    m_work->hide();

    m_sound = new QCheckBox(this);
    setCaption(m_sound, QStringLiteral("Sound Enable"));
    m_sound->setAccessibleDescription(QStringLiteral("Music while the drum rolls"));
    m_sound->setObjectName(QStringLiteral("Check1"));
    m_sound->setGeometry(Twips::rect(5880, 120, 1815, 495));
    m_sound->setChecked(true);
    // Its text stands on the window's fixed grey.
    QPalette soundPalette = m_sound->palette();
    SchemeColours::apply(soundPalette, QPalette::WindowText, WindowGrey, SchemeColours::LightText);
    m_sound->setPalette(soundPalette);

    m_about = new QPushButton(this);
    setCaption(m_about, QStringLiteral("About.."));
    m_about->setAccessibleDescription(QStringLiteral("Version and credits"));
    m_about->setObjectName(QStringLiteral("Btn_About"));
    m_about->setGeometry(Twips::rect(7920, 120, 1455, 495));

    const QFont headerFont = makeFont(QStringLiteral("Comic Sans MS"), 14.25, true);
    const struct { const char *letter; QColor colour; } headers[] = {
        { "B", QColor(0xFF, 0x00, 0x00) }, { "I", QColor(0xFF, 0x80, 0x00) },
        { "N", QColor(0x80, 0x80, 0xFF) }, { "G", QColor(0x00, 0xFF, 0x00) },
        { "O", QColor(0xFF, 0x00, 0xFF) },
    };
    for (int c = 0; c < 5; ++c) {
        auto *header = new QLabel(QLatin1String(headers[c].letter), this);
        header->setObjectName(QStringLiteral("Lbl_") + QLatin1String(headers[c].letter));
        header->setGeometry(Twips::rect(BoardLeft + ColumnPitch * c, HeaderTop, CellWidth, CellHeight));
        header->setAlignment(Qt::AlignCenter);
        header->setFont(headerFont);
        header->setAutoFillBackground(true);
        setColours(header, Qt::black, headers[c].colour);
    }

    const QFont cellFont = makeFont(QStringLiteral("Comic Sans MS"), 12.75, true);
    for (int i = 0; i < NumberPool::Size; ++i) {
        auto *cell = new QLabel(QString::number(i + 1), this);
        cell->setAccessibleName(Words::cellName(i + 1, false));
        cell->setObjectName(QStringLiteral("Lbl_Number(%1)").arg(i));
        cell->setGeometry(Twips::rect(BoardLeft + ColumnPitch * (i / 15), CellsTop + RowPitch * (i % 15),
                                      CellWidth, CellHeight));
        cell->setAlignment(Qt::AlignCenter);
        cell->setFont(cellFont);
        cell->setAutoFillBackground(true);
        setThinBorder(cell);
        setColours(cell, Qt::white, buttonText());
        m_cells[i] = cell;
    }

    auto *panel = new QLabel(this);
    panel->setAccessibleName(QStringLiteral("Display"));
    panel->setObjectName(QStringLiteral("Lbl_Dummy"));
    panel->setGeometry(Twips::rect(PanelLeft, 840, 5895, 4095));
    panel->setAutoFillBackground(true);
    setThinBorder(panel);
    setColours(panel, Qt::black, Qt::black);

    // Created after the panel, so it is drawn over it; it paints no
    // background of its own.
    m_display = new QLabel(this);
    m_narrator->describeDisplay(m_display);
    m_display->setObjectName(QStringLiteral("Lbl_Bingo"));
    m_display->setAccessibleName(QStringLiteral("Display"));
    m_display->setText(ReadyText);
    m_display->setGeometry(Twips::rect(PanelLeft, 1920, 5865, 2040));
    m_display->setAlignment(Qt::AlignCenter);
    m_display->setWordWrap(true);
    m_display->setFont(makeFont(QStringLiteral("ＭＳ Ｐゴシック"), DisplayPointSize, true));
    setColours(m_display, palette.color(QPalette::Window), MarkedText);

    m_start = new QPushButton(this);
    setCaption(m_start, StartCaption);
    m_start->setAccessibleDescription(QStringLiteral("Space rolls the drum, then draws"));
    m_start->setObjectName(QStringLiteral("Btn_Start"));
    m_start->setGeometry(Twips::rect(PanelLeft, 5040, 5895, 1695));
    m_start->setFont(makeFont(QStringLiteral("Courier New"), 48, true));
    m_narrator->speakOf(m_start, m_cells);

    // Precise timers: the coarse default drifts by several percent.
    m_rollTimer = new QTimer(this);
    m_rollTimer->setObjectName(QStringLiteral("Timer1"));
    m_rollTimer->setTimerType(Qt::PreciseTimer);
    m_rollTimer->setInterval(RollInterval);
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("Timer2"));
    m_blinkTimer->setTimerType(Qt::PreciseTimer);
    m_blinkTimer->setInterval(BlinkInterval);

    // The keyboard drives the game from the first second: Start has the
    // focus, with its ring showing, and Space or Enter press it. A click
    // elsewhere leaves the focus there, so a Space never asks to reset by
    // surprise; Tab still reaches every control. Page Down, a presentation
    // remote's Next, presses Start wherever the focus is, as Alt+S does. A
    // held key presses once.
    setTabOrder(m_start, m_reset);
    setTabOrder(m_reset, m_sound);
    setTabOrder(m_sound, m_about);
    for (QPushButton *button : { m_start, m_reset, m_about })
        button->setAutoDefault(true);
    for (QWidget *other : std::initializer_list<QWidget *>{ m_reset, m_sound, m_about })
        other->setFocusPolicy(Qt::TabFocus);
    m_start->setFocus();
    setAttribute(Qt::WA_KeyboardFocusChange);
    new HeldKeys(this);
    auto *next = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    next->setAutoRepeat(false);
    connect(next, &QShortcut::activated, m_start, &QAbstractButton::animateClick);

    connect(m_start, &QPushButton::clicked, this, &Frm_Bingo::Btn_Start_Click);
    connect(m_reset, &QPushButton::clicked, this, &Frm_Bingo::Btn_Reset_Click);
    connect(m_about, &QPushButton::clicked, this, &Frm_Bingo::Btn_About_Click);
    connect(m_sound, &QCheckBox::clicked, this, &Frm_Bingo::Check1_Click);
    connect(m_rollTimer, &QTimer::timeout, this, &Frm_Bingo::Timer1_Timer);
    connect(m_blinkTimer, &QTimer::timeout, this, &Frm_Bingo::Timer2_Timer);

    if (voice)
        new RoomVoice(this, std::move(voice));

    GetInit();
}

Frm_Bingo::~Frm_Bingo() = default;

void Frm_Bingo::GetInit()
{
    m_random.reseed();
    setPointSize(m_display, DisplayPointSize);
    m_display->setText(ReadyText);
    m_rollTimer->stop();
    m_blinkTimer->stop();
    setCaption(m_start, StartCaption);
    m_pool.FillPool();
    for (QLabel *cell : m_cells)
        setColours(cell, Qt::white, buttonText());
    m_work->setText(QStringLiteral("0"));
    m_start->setEnabled(true);
}

void Frm_Bingo::Appear()
{
    const QString work = m_work->text();
    const int v = Calls::WorkValue(work);
    if (v >= 1 && v <= 75) {
        setPointSize(m_display, DisplayPointSize);
        m_display->setText(Calls::CallText(work));
    } else if (v >= 76 && v <= 80) {
        m_display->setText(Calls::CallText(work));
    }
}

void Frm_Bingo::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The synthesizer is prepared once the window is up, so that start-up
    // does not wait for it nor compete with it.
    if (!m_painted) {
        m_painted = true;
        QTimer::singleShot(0, m_player, &MidiPlayer::prepare);
    }
}

void Frm_Bingo::Btn_Start_Click()
{
    if (m_start->text() != StopCaption) {
        if (m_sound->isChecked())
            beginMusic();
        else
            clearPlayerSwitch();
        m_sound->hide();
        setCaption(m_start, StopCaption);
        m_rollTimer->start();
        m_blinkTimer->stop();
        // Fixes the cell drawn last in its marked colours, whichever phase of
        // the blink it was in.
        if (QLabel *last = cellOf(m_work->text()))
            setColours(last, MarkedBack, MarkedText);
        emit rollStarted();
        return;
    }

    const bool last = m_pool.NumCount() == 1;
    emit drawing(last);
    m_sound->show();
    endMusic();
    setCaption(m_start, StartCaption);
    const int number = m_pool.DrawNumber();
    m_work->setText(QString::number(number));
    Appear();
    setColours(m_cells[number - 1], MarkedBack, MarkedText);
    m_rollTimer->stop();
    m_blinkTimer->start();
    emit drawn(number, last);
    if (last) {
        // The narrator gives it what a screen reader reads for it.
        ask({ QStringLiteral("Bingo終了"), QStringLiteral("Bingo"), QMessageBox::NoIcon, QMessageBox::Ok,
              QMessageBox::Ok, true, {} },
            [this, number](QMessageBox *box) { emit endBoxOpening(box, number); });
        emit endBoxClosed();
        // The keyboard goes to the window itself, on no control, rather than
        // on to Reset: a further Enter or Space does nothing, as a click on
        // the disabled Start, and leaves the finished board to be read out.
        // Tab reaches Reset.
        setFocus();
        m_start->setEnabled(false);
    }
}

void Frm_Bingo::Timer1_Timer()
{
    m_work->setText(QString::number(Calls::RollValue(m_random)));
    Appear();
}

void Frm_Bingo::Timer2_Timer()
{
    QLabel *cell = cellOf(m_work->text());
    if (!cell)
        return;
    const QPalette palette = cell->palette();
    setColours(cell, palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

void Frm_Bingo::Btn_Reset_Click()
{
    const auto answer = ask({ QStringLiteral("今までの内容は全て消去されます。よろしいですか？"),
                              QStringLiteral("最初からやりなおしますか？"), QMessageBox::Warning,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, false,
                              Words::resetDescription() });
    m_start->setFocus();
    if (answer != QMessageBox::Yes)
        return;
    m_sound->show();
    endMusic();
    GetInit();
    // After a finished game Start was disabled and took no focus above.
    m_start->setFocus();
    emit newGame();
}

void Frm_Bingo::Check1_Click()
{
    m_player->setSilent(!m_sound->isChecked());
}

void Frm_Bingo::Btn_About_Click()
{
    Frm_About about(windowIcon(), this);
    about.exec();
}

void Frm_Bingo::beginMusic()
{
    m_player->setPlayerSwitch(true);
    m_player->setNotify(false);
    m_player->setWait(false);
    m_player->setShareable(false);
    m_player->setFileName(QStringLiteral("BGM.mid"));
    m_player->setCommand(QStringLiteral("Open"));
    m_player->setCommand(QStringLiteral("Play"));
}

void Frm_Bingo::clearPlayerSwitch()
{
    m_player->setPlayerSwitch(false);
}

void Frm_Bingo::endMusic()
{
    m_player->setCommand(QStringLiteral("Stop"));
    m_player->setCommand(QStringLiteral("Close"));
}

QLabel *Frm_Bingo::cellOf(const QString &work) const
{
    const int v = Calls::WorkValue(work);
    return v >= 1 && v <= NumberPool::Size ? m_cells[v - 1] : nullptr;
}

QMessageBox::StandardButton Frm_Bingo::ask(const Message &message,
                                           const std::function<void(QMessageBox *)> &opening)
{
    QMessageBox box(message.icon, message.caption, message.text, message.buttons, this);
    box.setDefaultButton(message.defaultButton);
    box.setAccessibleDescription(message.description);
    if (message.overBoard) {
        // A layout request makes the box take its final size now.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(&box, &request);
        box.move(overBoard(box.frameGeometry().size()));
    }
    if (opening)
        opening(&box);
    return QMessageBox::StandardButton(box.exec());
}

QPoint Frm_Bingo::overBoard(const QSize &box) const
{
    const QRect board = m_cells.front()->geometry().united(m_cells.back()->geometry());
    const int clearOfPanel = Twips::toPixels(PanelLeft - 120);
    QPoint topLeft = mapToGlobal(board.center()) - QPoint(box.width() / 2, box.height() / 2);
    topLeft.setX(qMin(topLeft.x(), mapToGlobal(QPoint(clearOfPanel, 0)).x() - box.width()));
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(qMax(topLeft.x(), available.left()));
        topLeft.setY(qBound(available.top(), topLeft.y(), available.bottom() - box.height()));
    }
    return topLeft;
}
