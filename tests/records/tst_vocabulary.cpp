// The words for each enum of a record, from one table: every value has one row, each stored
// key names one value, and the ending reads the same wherever it is printed.

#include "records/vocabulary.h"

#include <QSet>
#include <QTest>

// Lets an Ending travel through the QVariant behind addColumn() and QFETCH. The macro has to stand
// outside any namespace and before endingText_data() uses the type.
Q_DECLARE_METATYPE(records::Ending)

namespace {

// Each enumerator in its table once, each key once, and each key read back to its value.
template <typename Enum> void checkTable(int enumerators)
{
    // The argument's type picks the table; its value, zero, has no bearing on which rows are
    // checked.
    const auto& terms = records::termsOf(Enum{});
    QCOMPARE(int(std::size(terms)), enumerators);
    // Sets drop repeats, so a key used twice in a table of 4 rows leaves 3 keys and fails the size
    // check below.
    QSet<int> values;
    QSet<QString> keys;
    for (const records::Term<Enum>& term : terms) {
        values.insert(int(term.value));
        keys.insert(QLatin1String(term.key));
        // A failed check returns from this helper only, not from the slot that called it, so the
        // tables after it are still checked.
        QVERIFY(!QLatin1String(term.title).isEmpty());
        QVERIFY(!QLatin1String(term.shortTitle).isEmpty());
        QCOMPARE(records::fromKey<Enum>(records::keyOf(term.value)), std::optional(term.value));
        QCOMPARE(records::keyOf(term.value), QLatin1String(term.key));
    }
    // Counts on enumerators running from 0 without gaps: for 4, the values 0 to 3 must all be
    // present. With exactly 4 rows, that leaves one row for each.
    for (int value = 0; value < enumerators; ++value)
        QVERIFY2(values.contains(value), qPrintable(QString::number(value)));
    QCOMPARE(keys.size(), enumerators);
    // An unknown key has to give no value rather than some default, so "smoke" can't become a real
    // key without changing this line.
    QCOMPARE(records::fromKey<Enum>(u"smoke"), std::nullopt);
}

} // namespace

class TestVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void everyValueHasOneRowAndItsKeyReadsBack()
    {
        // The counts are written by hand: a new enumerator needs both its row in the table and a
        // higher number here.
        checkTable<records::Test>(4);
        checkTable<records::Stage>(5);
        checkTable<records::Verdict>(3);
        checkTable<records::Ending::Kind>(5);
    }

    // The stored keys are format 1's: a change here would change every record.
    void storedKeysAreFormatOnes()
    {
        // A key need not follow its enumerator's name: SevenSegment is stored as "display".
        QCOMPARE(records::testName(records::Test::SevenSegment), QStringLiteral("display"));
        QCOMPARE(records::testName(records::Test::RunAll), QStringLiteral("run_all"));
        QCOMPARE(records::stageName(records::Stage::Dip), QStringLiteral("dip"));
        QCOMPARE(records::verdictName(records::Verdict::NotRun), QStringLiteral("not_run"));
        QCOMPARE(records::endingName(records::Ending::Kind::WindowClosed),
                 QStringLiteral("window_closed"));
        QCOMPARE(records::endingName(records::Ending::Kind::NoBoard), QStringLiteral("no_board"));
    }

    void titlesAreTheDocumentedOnes()
    {
        QCOMPARE(records::titleOf(records::Stage::SevenSegment), QStringLiteral("7-Segment Test"));
        QCOMPARE(records::titleOf(records::Stage::Serial), QStringLiteral("Serial Port Test"));
        QCOMPARE(records::titleOf(records::Test::RunAll), QStringLiteral("Run All Tests"));
        QCOMPARE(records::shortTitleOf(records::Stage::Dip), QStringLiteral("DIP"));
        QCOMPARE(records::shortTitleOf(records::Test::RunAll), QStringLiteral("Run All"));
        QCOMPARE(records::shortTitleOf(records::Verdict::NotRun), QStringLiteral("not run"));
        QCOMPARE(records::titleOf(records::Verdict::NotRun), QStringLiteral("Not run"));
    }

    void endingText_data()
    {
        using Kind = records::Ending::Kind;
        // Each row below streams its values in the order of these columns, and QFETCH finds them
        // by these names.
        QTest::addColumn<records::Ending>("ending");
        QTest::addColumn<QString>("text");
        records::Ending fatal{Kind::FatalError};
        fatal.code = 19;
        fatal.description = QStringLiteral("No such device");
        records::Ending signal{Kind::Signal};
        // The text uses the name alone: the number 15 doesn't appear in "ended by SIGTERM".
        signal.signal = 15;
        signal.signalName = QStringLiteral("SIGTERM");
        // Without a description the sentence stops at "tested"; with one, a colon and the reason
        // follow, as in the last row.
        records::Ending noBoard{Kind::NoBoard};
        records::Ending noBoardWhy{Kind::NoBoard};
        noBoardWhy.description = QStringLiteral("error 6: The lab's bus does not answer");
        QTest::newRow("completed") << records::Ending{Kind::Completed} << "completed";
        QTest::newRow("window closed") << records::Ending{Kind::WindowClosed} << "window closed";
        QTest::newRow("fatal error") << fatal << "ended by error 19: No such device";
        QTest::newRow("signal") << signal << "ended by SIGTERM";
        QTest::newRow("no board") << noBoard << "the board did not open, so nothing was tested";
        QTest::newRow("no board, why")
            << noBoardWhy
            << "the board did not open, so nothing was tested: error 6: The lab's bus does not "
               "answer";
    }
    void endingText()
    {
        QFETCH(records::Ending, ending);
        QFETCH(QString, text);
        QCOMPARE(records::endingText(ending), text);
    }
};

QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
