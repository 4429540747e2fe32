#include "apps/velmora_test_app/virtual_operator.h"

#include "components/virtual_board/model/board_model.h"
#include "kits/programkit_core/timing.h"

#include <QLabel>

#include <algorithm>
#include <array>

namespace {

constexpr int kLookEveryMs = 50;

// The prompt a person reads, or null when it is not shown.
const QLabel* shownPrompt(const QWidget* panel, const char* name)
{
    const auto* prompt = panel->findChild<QLabel*>(QLatin1String(name));
    return prompt && !prompt->isHidden() ? prompt : nullptr;
}

} // namespace

VirtualOperator::VirtualOperator(virtualboard::BoardModel& board, formkit::TimeSource& time,
                                 quint32 seed)
    : m_board(board), m_time(time), m_random(seed),
      m_eyes(time.createRepeatingTimer([this] { look(); }))
{
    m_eyes->setInterval(kLookEveryMs);
}

VirtualOperator::~VirtualOperator() = default;

QString VirtualOperator::answer(const QStringList& choices) const
{
    if (!choices.isEmpty())
        return m_board.isLedLit() ? QStringLiteral("Lit") : QStringLiteral("Dark");
    // Segments a..g for 0..F, bit 0 = a: what a digit looks like, read back as a glyph.
    static constexpr std::array<int, 16> kGlyphs{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                                 0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};
    QString seen;
    for (int digit : {0, 1}) {
        const int lit = m_board.shownSegments(digit);
        const auto glyph = std::find(kGlyphs.begin(), kGlyphs.end(), lit);
        seen += glyph == kGlyphs.end()
                    ? QStringLiteral("?")
                    : QString::number(int(glyph - kGlyphs.begin()), 16).toUpper();
    }
    return seen;
}

std::optional<QString> OperatorAnswers::ask(QWidget*, const QString&, const QString&,
                                            const QStringList& choices)
{
    return m_person.answer(choices);
}

void VirtualOperator::watch(QWidget* panel)
{
    m_panel = panel;
    m_eyes->setEnabled(true);
}

void VirtualOperator::later(double low, double high, std::function<void()> action)
{
    m_dueAt = m_time.monotonicSeconds() + low + m_random.bounded(high - low);
    m_pending = std::move(action);
}

void VirtualOperator::look()
{
    if (m_pending) {
        if (m_time.monotonicSeconds() < m_dueAt)
            return;
        const auto action = std::move(m_pending);
        m_pending = nullptr;
        action();
    }
    if (!m_panel)
        return;
    answerButtonPrompt();
    if (!m_pending)
        answerDipPrompt();
}

void VirtualOperator::answerButtonPrompt()
{
    const QLabel* prompt = shownPrompt(m_panel, "lblBtnTest");
    if (!prompt) {
        m_buttonStep = 0;
        return;
    }
    // A press of at least one poll period is seen; the stage waits 5 s for press and release.
    if (m_buttonStep == 0 && prompt->text() == QLatin1String("Press User Button")) {
        m_buttonStep = 1;
        later(0.2, 1.0, [this] { m_board.setButtonPressed(true); });
    } else if (m_buttonStep == 1 && prompt->text() == QLatin1String("Release Button")) {
        m_buttonStep = 2;
        later(0.2, 1.0, [this] { m_board.setButtonPressed(false); });
    }
}

void VirtualOperator::answerDipPrompt()
{
    const QLabel* prompt = shownPrompt(m_panel, "lblDIPTest");
    if (!prompt) {
        m_dipStep = 0;
        return;
    }
    if (m_dipStep >= 3)
        return;
    // The prompt may still say what an earlier Run All left it saying: each step waits for
    // the words that ask for it. The stage waits 20 s for all three.
    const bool wantOn = m_dipStep != 1;
    const bool askedOn = prompt->text() == QLatin1String("Set all switches ON");
    const bool askedOff = prompt->text() == QLatin1String("Set all switches OFF");
    if ((wantOn && !askedOn) || (!wantOn && !askedOff))
        return;
    ++m_dipStep;
    later(0.3, 2.5, [this, wantOn] {
        for (int number = 1; number <= 8; ++number)
            m_board.setSwitchOn(number, wantOn);
    });
}
