#include "windows/memprobe_panel/panel1.h"

#include "kits/formkit/controls.h"
#include "kits/formkit/message_presenter.h"
#include "kits/formkit/units.h"
#include "windows/memprobe_panel/number_reading.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>

using formkit::makeFont;

namespace {

const QString kTitle = QStringLiteral("MemProbe");
const QString kDesignCaption = QStringLiteral("SDRAM Demo Version");

QString versionText()
{
    return QStringLiteral(MEMPROBE_VERSION);
}

QString helpText()
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Read/Write from Velmora SDRAM") + crlf + crlf +
           QStringLiteral("  Words to transfer:  32-bit words to read/write") + crlf +
           QStringLiteral("  Byte Pattern: start value to write") + crlf +
           QStringLiteral(
               "  Word Offset:  begin read/write at this offset from SDRAM base address") +
           crlf + QStringLiteral("  Pattern Increment: increment each word by this hex value") +
           crlf + QStringLiteral("  Read/Write:  Perform the specified operation");
}

template <class T>
T* place(T* control, const char* name, int left, int top, int width, int height, const QFont& font)
{
    formkit::nameControl(control, QString::fromLatin1(name));
    formkit::placeTwips(control, left, top, width, height);
    control->setFont(font);
    return control;
}

} // namespace

panel1::panel1(Panel1Deps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_life([this] {
          formkit::WindowLifecycle::Setup setup;
          setup.window = this;
          setup.messages = m_deps.messages;
          setup.programName = kTitle;
          setup.endProgram = m_deps.endProgram;
          setup.closeComponent = [this](bool report) { closeSdram(report); };
          setup.dropComponent = [this] { sdram.reset(); };
          return setup;
      }())
{
    setObjectName(QStringLiteral("panel1"));
    setWindowTitle(kDesignCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    formkit::sizeClientTwips(this, 7224, 4464);
    formkit::useClassicColours(this);
    formkit::setBackColor(this, formkit::SystemColor::InactiveBorder);
    createControls();
    connectHandlers();
}

panel1::~panel1()
{
    // A window destroyed without being closed still lets its component go in order.
    m_life.releaseQuietly();
}

void panel1::createControls()
{
    const QFont heading = makeFont(QStringLiteral("Arial"), 10.2, true);
    const QFont entry = makeFont(QStringLiteral("MS Sans Serif"), 7.8);
    const QFont button = makeFont(QStringLiteral("Arial Black"), 7.8);
    const QFont option = makeFont(QStringLiteral("Arial"), 7.8, true);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignTop;

    auto label = [this](const char* name, const QString& caption, int l, int t, int w, int h,
                        const QFont& font, Qt::Alignment alignment) {
        auto* control = place(new formkit::Label(caption, this), name, l, t, w, h, font);
        control->setAlignment(alignment);
        return control;
    };
    auto text = [this](const char* name, const QString& start, int l, int t, int w, int h,
                       const QFont& font) {
        // Made empty: a box lays out the text it is made with in Qt's default font first.
        auto* control = place(new QLineEdit(this), name, l, t, w, h, font);
        control->setText(start);
        control->setAlignment(Qt::AlignRight);
        return control;
    };
    auto push = [this](const char* name, const QString& caption, int l, int t, int w, int h,
                       const QFont& font) {
        auto* control = place(new QPushButton(caption, this), name, l, t, w, h, font);
        control->setAutoDefault(false);
        return control;
    };

    lblBytes =
        label("lblBytes", QStringLiteral("Words to Transfer"), 0, 240, 2052, 252, heading, right);
    txtWords = text("txtWords", QStringLiteral("32"), 2160, 240, 1092, 288, entry);
    btnRead = push("btnRead", QStringLiteral("Read"), 3720, 240, 1212, 372, button);
    btnWrite = push("btnWrite", QStringLiteral("Write"), 5400, 240, 1212, 372, button);
    lblPatter =
        label("lblPatter", QStringLiteral("Byte Pattern"), 360, 600, 1692, 252, heading, right);
    txtPattern = text("txtPattern", QStringLiteral("A0A0A0A0"), 2160, 600, 1092, 288, entry);
    radioBar0 = place(new QRadioButton(QStringLiteral("BAR 0"), this), "radioBar0", 3840, 720, 852,
                      252, option);
    radioBar1 = place(new QRadioButton(QStringLiteral("BAR 1"), this), "radioBar1", 5640, 720, 852,
                      252, option);
    radioBar1->setChecked(true);
    // The pair is one tab stop, at the selected option (Qt moves the stop to whichever
    // option takes focus later).
    radioBar0->setFocusPolicy(Qt::ClickFocus);
    m_barGroup = new QButtonGroup(this);
    m_barGroup->addButton(radioBar0);
    m_barGroup->addButton(radioBar1);
    lblOffset =
        label("lblOffset", QStringLiteral("Word Offset"), 240, 960, 1812, 252, heading, right);
    txtOffset = text("txtOffset", QStringLiteral("0"), 2160, 960, 1092, 288, entry);
    btnShow = push("btnShow", QStringLiteral("Display"), 3960, 1080, 1212, 372, entry);
    btnShow->hide();
    btnHelp = push("btnHelp", QStringLiteral("Help"), 5400, 1080, 1212, 372, button);
    Label1 =
        label("Label1", QStringLiteral("Pattern Increment"), 0, 1320, 2052, 252, heading, right);
    txtInc = text("txtInc", QStringLiteral("10"), 2160, 1320, 1092, 288, entry);
    Label2 = label("Label2", QStringLiteral("(Hex)"), 3360, 1320, 1812, 252, heading, left);
    QFont dump = makeFont(QStringLiteral("Courier New"), 10.2, true);
    // Hex digits only, which every face has: no other face is looked for to fall back on.
    dump.setStyleStrategy(QFont::NoFontMerging);
    txtShow = place(new QPlainTextEdit(this), "txtShow", 720, 1920, 5892, 2172, dump);
    txtShow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A dump row stays one line: the box is barely wider than a row, and a stand-in face a
    // pixel wider would otherwise break every row in two. Should a row still not fit, a
    // horizontal scroll bar reaches its end.
    txtShow->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtShow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtShow->document()->setDocumentMargin(1);
    // The dump is read, not typed in: Tab moves on to the next control instead of typing a
    // tab character into it.
    txtShow->setTabChangesFocus(true);
    txtShow->hide();
    lblComplete = label("lblComplete", QStringLiteral("Write Complete"), 1320, 2760, 4692, 252,
                        heading, centre);
    lblComplete->hide();
    lblRead = label("lblRead", QStringLiteral("Maximum 1024 32-bit words displayed"), 1080, 4200,
                    5292, 252, option, centre);
    lblRead->hide();

    // Each box is named by its label, as someone who cannot see the window needs it.
    lblBytes->setBuddy(txtWords);
    lblPatter->setBuddy(txtPattern);
    lblOffset->setBuddy(txtOffset);
    Label1->setBuddy(txtInc);
    txtWords->setAccessibleName(QStringLiteral("Words to Transfer"));
    txtPattern->setAccessibleName(QStringLiteral("Byte Pattern (hex)"));
    txtOffset->setAccessibleName(QStringLiteral("Word Offset"));
    txtInc->setAccessibleName(QStringLiteral("Pattern Increment (hex)"));
    txtShow->setAccessibleName(QStringLiteral("SDRAM contents"));

    QWidget* order[] = {txtWords,  btnRead, btnWrite, txtPattern, radioBar0, radioBar1,
                        txtOffset, btnShow, txtShow,  btnHelp,    txtInc};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    txtWords->setFocus();
}

void panel1::connectHandlers()
{
    connect(txtWords, &QLineEdit::textChanged, this,
            [this] { guarded([this] { txtWords_Change(); }); });
    // Choosing an option runs its handler; clearing one runs nothing.
    connect(radioBar0, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            guarded([this] { radioBar0_Click(); });
    });
    connect(radioBar1, &QRadioButton::toggled, this, [this](bool chosen) {
        if (chosen)
            guarded([this] { radioBar1_Click(); });
    });
    connect(btnRead, &QPushButton::clicked, this, [this] { guarded([this] { btnRead_Click(); }); });
    connect(btnWrite, &QPushButton::clicked, this,
            [this] { guarded([this] { btnWrite_Click(); }); });
    connect(btnShow, &QPushButton::clicked, this, [this] { guarded([this] { btnShow_Click(); }); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { guarded([this] { btnHelp_Click(); }); });
    txtOffset->installEventFilter(this);
}

void panel1::load()
{
    guarded([this] { Form_Load(); });
}

void panel1::guarded(const std::function<void()>& handler)
{
    m_life.run(handler);
}

void panel1::Form_Load()
{
    sdram = m_deps.createSdram([this](const std::string& question) {
        return m_life.confirm(kTitle, QString::fromStdString(question));
    });
    if (!sdram)
        throw formkit::ComponentError{-1, QStringLiteral("The SDRAM access component could not "
                                                         "be created.")};
    sdram->setMessageHandler([this](const std::string& msg, const std::string& source) {
        m_life.runMessage([&] {
            sdram_DisplayMessage(QString::fromStdString(msg), QString::fromStdString(source));
        });
    });
    std::int32_t status = 0;
    formkit::checkOrUnwind(componentOrUnwind().OpenSdram(&status));
    if (status != 1)
        EnableTransferControls(0);
    setWindowTitle(kDesignCaption + QLatin1Char(' ') + versionText());
    radioBar1_Click();
}

void panel1::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void panel1::Form_Unload()
{
    m_life.close();
}

void panel1::closeSdram(bool report)
{
    const CallResult result = sdram ? sdram->CloseSdram() : CallResult::success();
    if (report)
        formkit::checkOrUnwind(result);
}

bool panel1::eventFilter(QObject* watched, QEvent* event)
{
    // The lost-focus handler runs only when focus goes to another control of this window,
    // not when a message box, a popup or another window takes it.
    if (watched == txtOffset && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        QWidget* next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next &&
            next != txtOffset && isAncestorOf(next))
            guarded([this] { txtOffset_LostFocus(); });
    }
    return QWidget::eventFilter(watched, event);
}

void panel1::btnHelp_Click()
{
    sayOrUnwind(helpText());
}

void panel1::sdram_DisplayMessage(const QString& msg, const QString& source)
{
    showDumpSoFar();
    m_life.showComponentMessageOrUnwind(source, msg);
}

void panel1::EnableTransferControls(std::int16_t enabled)
{
    const bool on = enabled != 0;
    btnRead->setEnabled(on);
    btnWrite->setEnabled(on);
    radioBar0->setEnabled(on);
    radioBar1->setEnabled(on);
}

SdramAccess& panel1::componentOrUnwind()
{
    m_life.stillThereOrUnwind();
    if (!sdram)
        throw formkit::Abandoned{};
    return *sdram;
}

void panel1::sayOrUnwind(const QString& text)
{
    m_life.stillThereOrUnwind();
    showDumpSoFar();
    m_life.showMessageOrUnwind(kTitle, text);
}

void panel1::showDumpSoFar()
{
    // The display appends inside one edit block, laid out only when the block ends.
    if (m_dumpEnd) {
        m_dumpEnd->endEditBlock();
        m_dumpEnd->beginEditBlock();
    }
}

std::optional<double> panel1::readSettingOrUnwind(const char* setting, const QString& text)
{
    const std::optional<double> number = ReadNumber(text);
    if (!number)
        sayOrUnwind(QStringLiteral("%1 cannot be used: it is wider than 32 bits (more than eight "
                                   "hexadecimal digits).")
                        .arg(QLatin1String(setting)));
    return number;
}

std::optional<std::int32_t> panel1::handOnOrUnwind(const char* setting, const QString& text,
                                                   int factor)
{
    const std::optional<double> number = readSettingOrUnwind(setting, text);
    if (!number)
        return std::nullopt;
    const std::optional<std::int32_t> value = RoundToInt32(*number * factor);
    if (!value) {
        const QString how = factor == 1 ? QStringLiteral("it lies")
                                        : QStringLiteral("times %1 it lies").arg(factor);
        sayOrUnwind(QStringLiteral("%1 cannot be used: %2 outside the 32-bit range "
                                   "(-2147483648 to 2147483647).")
                        .arg(QLatin1String(setting), how));
    }
    return value;
}

std::optional<panel1::Transfer> panel1::transferOrUnwind(Direction direction)
{
    const bool write = direction == Direction::Write;
    const QString hex = QStringLiteral("&H");
    Transfer transfer;
    const auto take = [this](std::int32_t& into, const char* setting, const QString& text,
                             int factor) {
        const std::optional<std::int32_t> value = handOnOrUnwind(setting, text, factor);
        if (value)
            into = *value;
        return value.has_value();
    };
    if (write && !take(transfer.pattern, kPattern, hex + txtPattern->text(), 1))
        return std::nullopt;
    if (!take(transfer.byteOffset, kOffset, txtOffset->text(), 4))
        return std::nullopt;
    if (write && !take(transfer.increment, kIncrement, hex + txtInc->text(), 1))
        return std::nullopt;
    if (!take(transfer.byteCount, kWords, txtWords->text(), 4))
        return std::nullopt;
    if (!take(transfer.wordOffset, kOffset, txtOffset->text(), 1))
        return std::nullopt;
    return transfer;
}
