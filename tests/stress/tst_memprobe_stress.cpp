// Thousands of random edits of MemProbe's four boxes, BAR choices, Reads, Writes and the
// virtual SDRAM's faults, with fixed seeds. After every event: no access the component took
// lay outside the window the user chose, no word outside a write's block changed, and no
// "Write Complete" stands after a write the component refused.
#include "message_recorder.h"

#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "windows/memprobe_panel/panel1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>
#include <random>
#include <vector>

namespace {

// For each seed. A run stops at its first fault, so this is the most it does.
constexpr int kEvents = 3000;

// Passes every call to a VirtualSdram and checks each one the component took against the
// window that the user has chosen in the window, and against a copy of the memory.
class WatchedSdram final : public SdramAccess
{
public:
    // Copies both memories before the window can write to them. The model and the fault list are
    // held by reference and have to outlive this object. chosenBar is a function because the
    // choice changes during the run and must be asked for at the moment of each access.
    WatchedSdram(SdramModel& model, std::function<int()> chosenBar, QStringList& faults)
        : m_model(model), m_sdram(model), m_chosenBar(std::move(chosenBar)),
          m_faults(faults), m_shadow{std::vector<std::uint32_t>(model.memory(0).begin(),
                                                                model.memory(0).end()),
                                     std::vector<std::uint32_t>(model.memory(1).begin(),
                                                                model.memory(1).end())}
    {}

    // The status of the last WriteBlock, or 0 before any.
    std::int32_t lastWriteStatus = 0;
    // Counts refused writes too, so a caller can tell whether a click got as far as WriteBlock at
    // all.
    int writes = 0;

    void setMessageHandler(MessageHandler handler) override
    {
        m_sdram.setMessageHandler(std::move(handler));
    }
    CallResult OpenSdram(std::int32_t* status) override { return m_sdram.OpenSdram(status); }
    CallResult CloseSdram() override { return m_sdram.CloseSdram(); }
    // Passed on unchecked: what counts is which BAR is selected when a block is taken, and
    // checkTaken looks at that.
    CallResult SelectBar(std::int32_t bar, std::int32_t* status) override
    {
        return m_sdram.SelectBar(bar, status);
    }
    CallResult SetOffset(std::int32_t byteOffset, std::int32_t* status) override
    {
        const CallResult result = m_sdram.SetOffset(byteOffset, status);
        // Byte offsets in a window run from 0 to its size less one, so an accepted offset equal to
        // the size is already a fault.
        if (*status != 0 && byteOffset >= SdramModel::barBytes(m_model.selectedBar()))
            fault(QStringLiteral("offset %1 accepted past the window's end").arg(byteOffset));
        return result;
    }
    CallResult SetIncrement(std::int32_t increment) override
    {
        return m_sdram.SetIncrement(increment);
    }
    CallResult WriteBlock(std::int32_t pattern, std::int32_t byteCount, std::int32_t wordOffset,
                          std::int32_t* status) override
    {
        // The real call goes first, as the checks below compare the model's state after it. status
        // must not be null, since its result is read here.
        const CallResult result = m_sdram.WriteBlock(pattern, byteCount, wordOffset, status);
        ++writes;
        lastWriteStatus = *status;
        if (*status == 1)
            checkTaken("WriteBlock", byteCount);
        // A refused write is checked with a size of 0, which permits no change in either memory.
        checkMemory(*status == 1 ? byteCount : 0);
        return result;
    }
    // Does not compare the memory itself. The copy is renewed only after writes, so a word changed
    // by a read would show up at the next write, unless it lay inside that write's block.
    CallResult ReadBlock(std::int32_t byteCount, std::int32_t wordOffset,
                         std::int32_t* status) override
    {
        const CallResult result = m_sdram.ReadBlock(byteCount, wordOffset, status);
        if (*status == 1)
            checkTaken("ReadBlock", byteCount);
        return result;
    }
    CallResult GetValue(std::int32_t index, std::int32_t* word, std::int32_t* status) override
    {
        return m_sdram.GetValue(index, word, status);
    }

private:
    // Collects instead of failing at once: these calls come from inside the window's code, where a
    // Qt Test check could not end the test function. The event loop of the test looks at the list
    // after each event.
    void fault(const QString& what) { m_faults << what; }

    void checkTaken(const char* call, std::int32_t byteCount)
    {
        const int bar = m_model.selectedBar();
        if (bar != m_chosenBar())
            fault(QStringLiteral("%1 on BAR %2 while BAR %3 is chosen")
                      .arg(QLatin1String(call))
                      .arg(bar)
                      .arg(m_chosenBar()));
        // The byte just after the last word touched, at 4 bytes a word: 8 words from byte 16 end
        // at 48. An end equal to the window's size still fits.
        const std::int64_t end = m_model.acceptedOffset() + SdramModel::touchedWords(byteCount) * 4;
        if (byteCount < 0 || end > SdramModel::barBytes(bar))
            fault(QStringLiteral("%1 of %2 bytes from byte %3 taken on BAR %4")
                      .arg(QLatin1String(call))
                      .arg(byteCount)
                      .arg(m_model.acceptedOffset())
                      .arg(bar));
    }

    // Only the words of the block just written may differ from the copy.
    void checkMemory(std::int32_t byteCount)
    {
        // The block as a half-open range of words, from first up to but not including last. With
        // the offset at byte 16 and 8 words touched, words 4 to 11 may change. With a byteCount of
        // 0, first equals last and the range is empty.
        const int bar = m_model.selectedBar();
        const std::size_t first = static_cast<std::size_t>(m_model.acceptedOffset() / 4);
        const std::size_t last =
            first +
            static_cast<std::size_t>(byteCount > 0 ? SdramModel::touchedWords(byteCount) : 0);
        // Both memories are compared, so a write that lands in the other BAR is found as well.
        for (int b = 0; b < 2; ++b) {
            const auto memory = m_model.memory(b);
            for (std::size_t i = 0; i < memory.size(); ++i) {
                if (memory[i] != m_shadow[b][i] && !(b == bar && i >= first && i < last)) {
                    fault(QStringLiteral("word %1 of BAR %2 changed outside the block")
                              .arg(i)
                              .arg(b));
                    // One report for each memory is enough; a badly placed block could otherwise
                    // add thousands.
                    break;
                }
            }
            // Takes the present memory as the base for the next write, so that one wrong word is
            // not reported again after each later write.
            m_shadow[b].assign(memory.begin(), memory.end());
        }
    }

    // The same model that m_sdram works on, which is how the checks see what a call really did.
    SdramModel& m_model;
    VirtualSdram m_sdram;
    std::function<int()> m_chosenBar;
    QStringList& m_faults;
    std::vector<std::uint32_t> m_shadow[2];
};

// Finds a control by type and object name at any depth in the window. It never returns null: a
// missing control ends the test program with its name, so callers use the result unchecked.
template <class T> T* in(QWidget* window, const char* name)
{
    auto* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("panel1 has no %s", name);
    return found;
}

} // namespace

class TestMemProbeStress : public QObject
{
    Q_OBJECT

private slots:
    void randomEditsStayInsideTheChosenWindow_data()
    {
        // The generator's sequence is fixed by its seed, so a failing row can be run again and
        // goes through the same events with the same standard library.
        QTest::addColumn<unsigned>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 20261220") << 20261220u;
        QTest::newRow("seed 777") << 777u;
    }
    void randomEditsStayInsideTheChosenWindow()
    {
        QFETCH(unsigned, seed);
        std::mt19937 random(seed);
        // The model, the recorder and the lists are declared before the window and so are
        // destroyed after it, because the window and its component keep using them.
        SdramModel model;
        MessageRecorder messages;
        QList<int> endCodes;
        QStringList faults;
        WatchedSdram* watched = nullptr;
        std::unique_ptr<panel1> window;
        // Holds window by reference because it is still empty here. It may be called only once the
        // window exists, which is so by the time a block is read or written.
        const auto chosenBar = [&window] {
            return in<QRadioButton>(window.get(), "radioBar0")->isChecked() ? 0 : 1;
        };
        Panel1Deps deps;
        // The window receives a WatchedSdram in place of the plain component and owns it. watched
        // is a bare pointer kept for looking at its counters, usable only while the window still
        // holds the component.
        deps.createSdram = [&](const Panel1Deps::AskUser&) {
            auto sdram = std::make_unique<WatchedSdram>(model, chosenBar, faults);
            watched = sdram.get();
            return sdram;
        };
        deps.messages = &messages;
        // Notes the code instead of ending the process, so that an unexpected end is reported as a
        // fault with its event.
        deps.endProgram = [&endCodes](int code) { endCodes << code; };
        window = std::make_unique<panel1>(std::move(deps));
        window->load();
        window->show();
        window->activateWindow();
        // Focus moves between boxes only in an active window, and one of the actions depends on
        // leaving a box.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY(watched);

        QLineEdit* const words = in<QLineEdit>(window.get(), "txtWords");
        QLineEdit* const offset = in<QLineEdit>(window.get(), "txtOffset");
        QLineEdit* const pattern = in<QLineEdit>(window.get(), "txtPattern");
        QLineEdit* const increment = in<QLineEdit>(window.get(), "txtInc");
        QLabel* const complete = in<QLabel>(window.get(), "lblComplete");
        const auto click = [](QWidget* control) {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        };

        // Ordinary numbers mixed with zero, negatives, fractions, hex, an exponent, empty text and
        // junk. Some sit on either side of a limit, such as 1048576 and 1048577, and 2147483647 is
        // the largest signed 32-bit number.
        const QStringList wordTexts = {"32",  "1",    "0",       "-5",      "-20",       "1.5",
                                       "0.6", "0.4",  "2.5",     "256",     "257",       "1024",
                                       "4",   "8.75", "1048576", "1048577", "&H10",      "",
                                       "x",   "3e2",  "64",      "-0.1",    "2147483647"};
        // 536870912 times 4 is 2147483648, one more than a signed 32-bit number holds, so turning
        // it from words into bytes would overflow.
        const QStringList offsetTexts = {"0",   "1",    "-1",      "10",      "250",
                                         "255", "256",  "1000",    "2.5",     "-100",
                                         "",    "&HFF", "1048575", "1048576", "536870912"};
        // Nine hex digits, as in 123456789 here and 1FFFFFFFF below, are one more than 32 bits can
        // hold.
        const QStringList patternTexts = {"A0A0A0A0", "0", "FFFFFFFF", "123456789",
                                          "0x1F",     "",  "Z"};
        const QStringList incrementTexts = {"10", "FFFF", "8000", "10000", "0", "", "1FFFFFFFF"};
        // Both ends of the range can be drawn, hence size less one. The list must not be empty.
        const auto any = [&random](const QStringList& texts) {
            return texts[std::uniform_int_distribution<qsizetype>(0, texts.size() - 1)(random)];
        };

        // The order matters: weights below gives each action its chance by position.
        std::vector<std::pair<QString, std::function<void()>>> actions = {
            {"words", [&] { words->setText(any(wordTexts)); }},
            {"offset", [&] { offset->setText(any(offsetTexts)); }},
            {"offset, then leave the box",
             [&] {
                 // Setting the text alone moves no focus. Here the box has the focus first and the
                 // click on the increment box takes it away, as when a person types and moves on.
                 offset->setFocus(Qt::MouseFocusReason);
                 offset->setText(any(offsetTexts));
                 click(increment);
             }},
            {"pattern", [&] { pattern->setText(any(patternTexts)); }},
            {"increment", [&] { increment->setText(any(incrementTexts)); }},
            {"BAR 0", [&] { click(in<QRadioButton>(window.get(), "radioBar0")); }},
            {"BAR 1", [&] { click(in<QRadioButton>(window.get(), "radioBar1")); }},
            {"Read", [&] { click(in<QPushButton>(window.get(), "btnRead")); }},
            {"Write",
             [&] {
                 // A click may stop before it reaches WriteBlock, and then lastWriteStatus still
                 // belongs to an older write. Comparing the count shows whether this click made a
                 // write of its own.
                 const int before = watched->writes;
                 click(in<QPushButton>(window.get(), "btnWrite"));
                 if (watched->writes != before && watched->lastWriteStatus != 1 &&
                     complete->isVisible())
                     faults << QStringLiteral("Write Complete after a refused write");
             }},
            {"faults",
             [&] {
                 // Starts afresh each time, so the event replaces the earlier faults and can also
                 // clear them. All four draws miss about 35 times in 100.
                 SdramFaults f;
                 f.bar0Refused = random() % 4 == 0;
                 f.offsetsRefused = random() % 6 == 0;
                 // Gives an index from 0 to 39.
                 if (random() % 4 == 0)
                     f.getValueFailsAt = static_cast<std::int32_t>(random() % 40);
                 // Picks a single bit, from 0 to 31.
                 if (random() % 4 == 0)
                     f.bitsStuckLow = 1u << (random() % 32);
                 model.setFaults(f);
             }},
        };
        // Edits come often, Reads and Writes less, faults now and then.
        const std::vector<double> weights = {6, 4, 3, 2, 2, 2, 2, 3, 4, 1};
        // Draws an index from 0 to 9 in proportion to the weights, which add up to 29: "Write" has
        // 4 in 29, about 414 of 3000 events. There must be as many weights as actions, or an index
        // could run past the end.
        std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
        QString firstFault;
        for (int event = 1; event <= kEvents && firstFault.isEmpty(); ++event) {
            const std::size_t which = pick(random);
            actions[which].second();
            // The component's messages arrive from the event loop.
            QCoreApplication::processEvents();
            if (!endCodes.isEmpty())
                faults << QStringLiteral("the program ended");
            // Joins all that went wrong in this event under its seed, number and action, and
            // thereby ends the loop.
            if (!faults.isEmpty())
                firstFault = QStringLiteral("seed %1, event %2 (%3): %4")
                                 .arg(seed)
                                 .arg(event)
                                 .arg(actions[which].first, faults.join(QLatin1String("; ")));
        }
        QVERIFY2(firstFault.isEmpty(), qPrintable(firstFault));
        // A run in which no write reached the component would have proved little. The counter is
        // read before the window closes, while the component is still there.
        QVERIFY(watched->writes > 0);
        window->close();
        // Closing the window has to close the memory as well.
        QVERIFY(!model.isOpen());
    }
};

// Real widgets need the full application object, which this macro creates.
QTEST_MAIN(TestMemProbeStress)
#include "tst_memprobe_stress.moc"
