// The faults as the command line names them: each name of the fault table sets what its row's
// controls set, the fault panel built from the same rows shows it, a bad name or value is
// refused with the list of names, and a board pulled after a delay goes on time.
#include "components/virtual_board/bench/fault_panel.h"
#include "components/virtual_board/bench/fault_table.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"

#include "virtual_time.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include <map>
#include <optional>

using virtualboard::BoardFaults;
using virtualboard::LineFault;
using virtualboard::StartingFaults;

// Needed for the faults column: addColumn and QFETCH carry the struct through a QVariant.
Q_DECLARE_METATYPE(BoardFaults)

namespace {

// A clock that moves only when the test moves it, and timers that never tick: a program
// whose event loop has not turned since the board was given its faults.
class StalledLoop final : public formkit::TimeSource
{
public:
    // In seconds. Tests assign it directly, which moves both clocks below together and runs
    // nothing on the way.
    double now = 0;

    float secondsSinceMidnight() override { return float(now); }
    double monotonicSeconds() override { return now; }
    // Waiting neither advances the clock nor handles events, so code under test cannot reach a
    // deadline by pumping.
    void pumpEvents(float) override {}
    // The callback is dropped, so work that relies on a periodic tick never happens under this
    // clock. NeverTicks may be used before its declaration because member function bodies are
    // compiled once the class is complete.
    std::unique_ptr<formkit::RepeatingTimer> createRepeatingTimer(std::function<void()>) override
    {
        return std::make_unique<NeverTicks>();
    }

private:
    // Remembers the interval and enabled state so that callers read back what they set, though
    // enabling it starts nothing.
    struct NeverTicks final : formkit::RepeatingTimer
    {
        int ms = 0;
        bool on = false;
        void setInterval(int milliseconds) override { ms = milliseconds; }
        int interval() const override { return ms; }
        void setEnabled(bool enabled) override { on = enabled; }
        bool isEnabled() const override { return on; }
    };
};

// Reads the faults named as the command line does: what is wrong, or empty, and read untouched
// unless they read well.
QString readInto(const QStringList& given, StartingFaults* read)
{
    // The result holds either a problem or a complete set of faults. Returning on the problem
    // before the assignment is what leaves the caller's object as it was.
    const auto parsed = virtualboard::readFaultSwitches(given);
    if (!parsed.ok())
        return parsed.problem().text();
    *read = parsed.value();
    return {};
}

// Builds an expected value from default faults plus the fields that set changes, so a row names
// only what differs. It takes a plain function pointer, so the lambdas passed in cannot capture.
BoardFaults with(void (*set)(BoardFaults&))
{
    BoardFaults f;
    set(f);
    return f;
}

} // namespace

// Follows a fault from its command-line name to its effect. Text is read into StartingFaults,
// startWith hands that to a bench, and the bench applies it to its model, where the tests look at
// the fault fields, the record words, the panel controls or the answers of a driver. VirtualTime
// serves where timers should run, StalledLoop where only driver calls can notice that time has
// passed.
class TestFaultTable : public QObject
{
    Q_OBJECT

private slots:
    void namesSetTheirFaults_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<BoardFaults>("faults");
        // -1: the board stays in its slot.
        QTest::addColumn<double>("pullAfter");

        QTest::newRow("none") << QStringList{} << BoardFaults{} << -1.0;
        QTest::newRow("led-stuck")
            << QStringList{"led-stuck"} << with([](BoardFaults& f) { f.ledStuck = true; }) << -1.0;
        // The value reads digit, then bit: 1:3 is bit 3 of digit 1. Naming the fault also sets its
        // on flag, without which the two numbers would have no effect.
        QTest::newRow("display-drops-bit")
            << QStringList{"display-drops-bit=1:3"} << with([](BoardFaults& f) {
                   f.digitDropsBit = true;
                   f.dropDigit = 1;
                   f.dropBit = 3;
               })
            << -1.0;
        // Segments are lettered from a, stored as 0, so f becomes 5.
        QTest::newRow("segment-dark")
            << QStringList{"segment-dark=0:f"} << with([](BoardFaults& f) {
                   f.segmentDark = true;
                   f.darkDigit = 0;
                   f.darkSegment = 5;
               })
            << -1.0;
        QTest::newRow("line-loses")
            << QStringList{"line-loses"}
            << with([](BoardFaults& f) { f.line = LineFault::LoseByte; }) << -1.0;
        QTest::newRow("line-alters")
            << QStringList{"line-alters"}
            << with([](BoardFaults& f) { f.line = LineFault::AlterByte; }) << -1.0;
        QTest::newRow("line-adds")
            << QStringList{"line-adds"} << with([](BoardFaults& f) { f.line = LineFault::AddByte; })
            << -1.0;
        QTest::newRow("loopback-never-starts")
            << QStringList{"loopback-never-starts"}
            << with([](BoardFaults& f) { f.loopbackNeverStarts = true; }) << -1.0;
        // The delay is kept beside the faults and not among them, so the expected BoardFaults
        // stays at its defaults and pulled is not set yet.
        QTest::newRow("pull-board-after")
            << QStringList{"pull-board-after=2.5"} << BoardFaults{} << 2.5;
        // Zero seconds is a delay in its own right and must stay distinct from no pull at all,
        // which the -1 column value stands for.
        QTest::newRow("pulled-from-the-start")
            << QStringList{"pull-board-after=0"} << BoardFaults{} << 0.0;
        // Different faults add up in one set, in whatever fields they use, together with a delay.
        QTest::newRow("several") << QStringList{"led-stuck", "line-adds", "pull-board-after=9"}
                                 << with([](BoardFaults& f) {
                                        f.ledStuck = true;
                                        f.line = LineFault::AddByte;
                                    })
                                 << 9.0;
    }
    void namesSetTheirFaults()
    {
        QFETCH(QStringList, given);
        QFETCH(BoardFaults, faults);
        QFETCH(double, pullAfter);

        StartingFaults read;
        // Comparing with an empty string, instead of checking a flag, makes a failing row print
        // the problem text.
        QCOMPARE(readInto(given, &read), QString());
        QVERIFY(read.faults == faults);
        // An absent delay becomes -1, which no accepted switch can give because negative seconds
        // are refused.
        QCOMPARE(read.pullAfterSeconds.value_or(-1.0), pullAfter);
    }

    void badNamesAndValuesAreRefusedWithTheList_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QString>("problem");

        QTest::newRow("unknown") << QStringList{"led-stuk"} << "unknown fault 'led-stuk'";
        // An empty name is refused like an unknown one and is not skipped.
        QTest::newRow("empty") << QStringList{""} << "unknown fault ''";
        QTest::newRow("value-not-taken") << QStringList{"led-stuck=1"} << "takes no value";
        QTest::newRow("value-missing") << QStringList{"display-drops-bit"} << "needs DIGIT:BIT";
        QTest::newRow("value-empty") << QStringList{"display-drops-bit="} << "needs DIGIT:BIT";
        // One past the end in each position: digits are 0 and 1, bits 0 to 3, and segments a to g,
        // which is why 2:0, 0:4 and 0:h are refused.
        QTest::newRow("digit-2") << QStringList{"display-drops-bit=2:0"} << "needs DIGIT:BIT";
        QTest::newRow("bit-4") << QStringList{"display-drops-bit=0:4"} << "needs DIGIT:BIT";
        QTest::newRow("three-parts") << QStringList{"display-drops-bit=0:1:2"} << "needs DIGIT:BIT";
        QTest::newRow("segment-h") << QStringList{"segment-dark=0:h"} << "needs DIGIT:SEGMENT";
        // Segments are given by letter only; a number is refused even where it would fit the
        // stored index.
        QTest::newRow("segment-number") << QStringList{"segment-dark=1:3"} << "needs DIGIT:SEGMENT";
        QTest::newRow("segment-digit-2")
            << QStringList{"segment-dark=2:a"} << "needs DIGIT:SEGMENT";
        QTest::newRow("seconds-negative") << QStringList{"pull-board-after=-1"} << "needs SECONDS";
        QTest::newRow("seconds-word") << QStringList{"pull-board-after=soon"} << "needs SECONDS";
        // Qt's text-to-number conversion accepts nan, and a test for less than zero is false for
        // it, so it needs refusing separately from negative numbers.
        QTest::newRow("seconds-nan") << QStringList{"pull-board-after=nan"} << "needs SECONDS";
        // The three line faults share the single field line, which can hold one of them, so a
        // second would silently replace the first.
        QTest::newRow("two-line-faults")
            << QStringList{"line-loses", "line-adds"} << "line-loses and line-adds are one fault";
        // Repeating a fault is refused with the same wording, even when both mentions agree.
        QTest::newRow("twice") << QStringList{"led-stuck", "led-stuck"}
                               << "led-stuck and led-stuck are one fault";
    }
    void badNamesAndValuesAreRefusedWithTheList()
    {
        QFETCH(QStringList, given);
        QFETCH(QString, problem);

        StartingFaults read;
        // Marks the object before the read, so that the check at the end can see whether a refused
        // command line replaced it with defaults.
        read.faults.ledStuck = true;
        const QString told = readInto(given, &read);
        QVERIFY2(told.contains(problem), qPrintable(told));
        // Each refusal carries the full list of accepted forms, joined with a comma and a space,
        // in addition to its own problem text.
        QVERIFY2(told.contains(virtualboard::faultSwitchForms().join(QStringLiteral(", "))),
                 qPrintable(told));
        // Nothing is taken from a command line that is refused.
        QVERIFY(read.faults.ledStuck);
        QVERIFY(!read.pullAfterSeconds);
    }

    // The records' words come from the same table: each fault it names, given on the command
    // line, is stored in the words format 1 has always held. A fault added to the table
    // without its words pinned here fails.
    void recordWordsComeFromTheTable_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("words");

        // Keyed by the bare name; the pair holds the switch to give, with a real value where one
        // is needed, and the words expected in the record.
        const std::map<QString, std::pair<QString, QStringList>> pinned{
            {"led-stuck", {"led-stuck", {"led_stuck"}}},
            {"display-drops-bit", {"display-drops-bit=0:2", {"digit_0_drops_bit_2"}}},
            {"segment-dark", {"segment-dark=1:g", {"digit_1_segment_g_dark"}}},
            {"line-loses", {"line-loses", {"line_loses_byte"}}},
            {"line-alters", {"line-alters", {"line_alters_byte"}}},
            {"line-adds", {"line-adds", {"line_adds_byte"}}},
            {"loopback-never-starts", {"loopback-never-starts", {"loopback_never_starts"}}},
            // Pulled on time, a second after the start.
            {"pull-board-after", {"pull-board-after=0.5", {"board_pulled"}}},
        };
        // Walks the table's own list and not the pinned map, so that a fault missing from the map
        // still gets a row, one that expects words no fault produces.
        for (const QString& form : virtualboard::faultSwitchForms()) {
            // Cuts the form at the equals sign: display-drops-bit=DIGIT:BIT gives
            // display-drops-bit, the key used above.
            const QString name = form.section(u'=', 0, 0);
            const auto found = pinned.find(name);
            if (found == pinned.end())
                QTest::newRow(qPrintable(name)) << form << QStringList{"no words pinned"};
            else
                QTest::newRow(qPrintable(name)) << found->second.first << found->second.second;
        }
    }
    void recordWordsComeFromTheTable()
    {
        QFETCH(QString, given);
        QFETCH(QStringList, words);

        VirtualTime time;
        VirtualBench bench(time);
        // A bench with no faults must yield no words, so whatever is found after the start comes
        // from the switch given.
        QCOMPARE(virtualboard::faultRecordWords(bench.model().faults()), QStringList());
        StartingFaults read;
        QCOMPARE(readInto({given}, &read), QString());
        bench.startWith(read);
        // One second is past the 0.5 second delay of the pull row, so that its board is out by
        // now; the other faults are unaffected by the wait.
        time.advance(1);
        QCOMPARE(virtualboard::faultRecordWords(bench.model().faults()), words);
    }

    // Several at once keep the table's order, as the records have stored them.
    void recordWordsKeepTheTablesOrder()
    {
        BoardFaults f;
        // The fields are set in the reverse of the expected order, so output that followed the
        // order of setting would fail.
        f.pulled = true;
        f.loopbackNeverStarts = true;
        f.line = LineFault::AlterByte;
        f.digitDropsBit = true;
        f.dropDigit = 1;
        f.dropBit = 3;
        f.ledStuck = true;
        QCOMPARE(virtualboard::faultRecordWords(f),
                 (QStringList{"led_stuck", "digit_1_drops_bit_3", "line_alters_byte",
                              "loopback_never_starts", "board_pulled"}));
    }

    void formsListEveryFaultOfTheTable()
    {
        // An exact comparison, order included: adding, renaming or moving a fault in the table
        // means changing this list too.
        QCOMPARE(virtualboard::faultSwitchForms(),
                 (QStringList{"led-stuck", "display-drops-bit=DIGIT:BIT",
                              "segment-dark=DIGIT:SEGMENT", "line-loses", "line-alters",
                              "line-adds", "loopback-never-starts", "pull-board-after=SECONDS"}));
    }

    // The fault panel is built from the same rows: a fault given by name at start shows on
    // the control a person would have used for it.
    void faultPanelShowsTheNamedFault_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("control");

        QTest::newRow("led-stuck") << "led-stuck"
                                   << "chkLedStuck";
        QTest::newRow("display-drops-bit") << "display-drops-bit=1:2"
                                           << "chkDigitDropsBit";
        QTest::newRow("segment-dark") << "segment-dark=1:g"
                                      << "chkSegmentDark";
        QTest::newRow("line-loses") << "line-loses"
                                    << "radLineLoses";
        QTest::newRow("line-alters") << "line-alters"
                                     << "radLineAlters";
        QTest::newRow("line-adds") << "line-adds"
                                   << "radLineAdds";
        QTest::newRow("loopback-never-starts") << "loopback-never-starts"
                                               << "chkLoopbackNeverStarts";
    }
    void faultPanelShowsTheNamedFault()
    {
        QFETCH(QString, given);
        QFETCH(QString, control);

        VirtualTime time;
        VirtualBench bench(time);
        virtualboard::FaultPanel panel(bench.model());
        // Found by object name and through QAbstractButton, the common base of check boxes and
        // radio buttons, since the line faults are radio buttons and the others check boxes.
        // Renaming a control breaks this lookup.
        const auto* box = panel.findChild<QAbstractButton*>(control);
        QVERIFY(box);
        // The panel is built while the model has no faults, so a tick seen later must come from
        // the fault given.
        QVERIFY(!box->isChecked());

        StartingFaults read;
        QCOMPARE(readInto({given}, &read), QString());
        bench.startWith(read);
        // Brings the controls in line with the model before they are read.
        panel.refresh();
        QVERIFY(box->isChecked());
        // This fault has numbers as well as a tick: 1:2 must select entry 1 of the digit list and
        // show 2 as the bit.
        if (given.startsWith(QLatin1String("display-drops-bit"))) {
            QCOMPARE(panel.findChild<QComboBox*>(QStringLiteral("cboDropDigit"))->currentIndex(),
                     1);
            QCOMPARE(panel.findChild<QSpinBox*>(QStringLiteral("spnDropBit"))->value(), 2);
        }
    }

    void boardIsPulledAfterItsDelay()
    {
        VirtualTime time;
        VirtualBench bench(time);
        StartingFaults read;
        QCOMPARE(readInto({QStringLiteral("pull-board-after=1.5")}, &read), QString());
        bench.startWith(read);
        QSignalSpy pulled(&bench.model(), &virtualboard::BoardModel::pulledOut);
        // The pull is due at 1.5 seconds: at 1.4 the board still answers, and the next step
        // reaches 1.6, past the deadline.
        time.advance(1.4);
        QVERIFY(bench.model().isReachable());
        time.advance(0.2);
        QVERIFY(!bench.model().isReachable());
        QVERIFY(bench.model().isPulled());
        QCOMPARE(pulled.size(), 1);
        time.advance(5);
        // Long after the deadline, at 6.6 seconds, there is still one signal: the pull is not
        // repeated.
        QCOMPARE(pulled.size(), 1);
    }

    // A scripted LED test pumps no event between its calls: the pull that fell due before it
    // (or during it) is still taken by the next driver call, once.
    void boardIsPulledOnTimeWithoutTheEventLoop()
    {
        StalledLoop time;
        // Starts the clock away from zero, so the delay has to be counted from startWith: 7 + 0.05
        // puts the deadline at 7.05.
        time.now = 7;
        VirtualBench bench(time);
        StartingFaults read;
        QCOMPARE(readInto({QStringLiteral("pull-board-after=0.05")}, &read), QString());
        bench.startWith(read);
        QSignalSpy pulled(&bench.model(), &virtualboard::BoardModel::pulledOut);
        // With no timer ticking, calls on this driver from the bench are the only thing that can
        // notice the deadline.
        const auto driver = bench.createDriver();
        std::int32_t status = 0;
        QVERIFY(!driver->OpenBoard(&status).failed());
        QCOMPARE(status, 1);
        // Just before the deadline reads and writes still succeed, and no pull has been signalled.
        time.now = 7.049;
        std::int32_t led = -1;
        QVERIFY(!driver->GetLed(&led).failed());
        QVERIFY(!driver->SetLed(0).failed());
        QCOMPARE(pulled.size(), 0);
        // Reaching the deadline is enough; it need not be passed. This very call takes the pull
        // and fails, instead of answering once more.
        time.now = 7.05;
        const CallResult late = driver->GetLed(&led);
        QVERIFY(late.failed());
        QCOMPARE(late.code(), 19);
        QVERIFY(bench.model().isPulled());
        // A further call fails too, but finds the board already out and must not signal a second
        // pull.
        QVERIFY(driver->SetLed(1).failed());
        QCOMPARE(pulled.size(), 1);
    }

    // Put back by hand after its pull, the board stays in: the pull was once, not a deadline
    // that keeps pulling it.
    void boardPutBackAfterItsPullStaysIn()
    {
        StalledLoop time;
        VirtualBench bench(time);
        StartingFaults read;
        QCOMPARE(readInto({QStringLiteral("pull-board-after=1")}, &read), QString());
        bench.startWith(read);
        const auto driver = bench.createDriver();
        // The deadline of 1 second has passed, but nothing acts on it until the driver call below.
        time.now = 2;
        std::int32_t led = -1;
        QVERIFY(driver->GetLed(&led).failed());
        // Works on a copy of the current faults and clears only pulled, because setFaults replaces
        // the whole set.
        BoardFaults back = bench.model().faults();
        back.pulled = false;
        bench.model().setFaults(back);
        // The clock still stands at 2, past the deadline, so this call would pull the board again
        // if the deadline had not been used up.
        QVERIFY(!driver->GetLed(&led).failed());
        QVERIFY(!bench.model().isPulled());
    }

    void boardPulledFromTheStartIsNotInThePc()
    {
        VirtualTime time;
        VirtualBench bench(time);
        StartingFaults read;
        QCOMPARE(readInto({QStringLiteral("pull-board-after=0")}, &read), QString());
        bench.startWith(read);
        // With no delay the board counts as absent from the start, not as one removed while in
        // use.
        QVERIFY(!bench.model().isPresent());
        const auto driver = bench.createDriver();
        std::int32_t status = -5;
        // Opening therefore succeeds and reports status 0, where a board pulled later makes the
        // call fail. The initial -5 proves that status was written.
        QVERIFY(!driver->OpenBoard(&status).failed());
        QCOMPARE(status, 0);
    }
};

// The full application object is needed here because the fault panel is a widget.
QTEST_MAIN(TestFaultTable)
#include "tst_fault_table.moc"
