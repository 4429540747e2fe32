// --history DIR --report FILE.html in a real browser: headless Chromium loads the page from
// the file with every fetch sent to a closed port, at 1280x800 and at a phone's 390 px; the
// DOM must show each yield, each Pareto bar with its count, the axis labels, the histogram,
// the last failing runs and the counter that rose, nothing may be wider than the window, and
// the page asks for nothing. The screenshots stay in this test's build folder.
#include "yield_runs.h"

#include "records/record_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// The slow part, writing the page and opening it in the browser, is done once in initTestCase().
// sizes() then only checks what the browser script reported, one row for each window size, so it
// depends on the members set there.
class TestYieldReport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots and skips them if it fails, so sizes() never
    // sees an empty result.
    void initTestCase();
    void sizes_data();
    void sizes();

private:
    // Holds the records and the page, and is deleted with the test object, so both last through
    // all the rows.
    QTemporaryDir m_dir;
    QString m_page;
    // What the script measured, one object per window size in the order the sizes were passed to
    // it.
    QJsonArray m_sizes;
};

void TestYieldReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile records(records::recordsPath(m_dir.path()));
    QVERIFY(records.open(QIODevice::WriteOnly));
    const QByteArray lines = handWorkedRecords();
    QCOMPARE(records.write(lines), lines.size());
    // The bytes may still be in the buffer until the file is closed; the program started below has
    // to find them on disk.
    records.close();
    m_page = m_dir.filePath(QStringLiteral("yield.html"));

    QProcess program;
    program.start(QStringLiteral(VELMORA_TEST_APP),
                  {QStringLiteral("--history"), m_dir.path(), QStringLiteral("--report"), m_page});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    // With --report and no --yield the program is silent when all goes well: no warnings and no
    // table, just the page.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    QVERIFY(QFileInfo(m_page).isFile());

    const QString shots = QStringLiteral(VELMORA_SCREENSHOTS);
    QProcess browser;
    // The script takes the page, the folder for the screenshots and then the window sizes. It
    // prints a JSON object whose "sizes" array is read below.
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VELMORA_REPORT_IN_BROWSER), m_page, shots,
                   QStringLiteral("1280x800"), QStringLiteral("390x844")});
    QVERIFY(browser.waitForFinished(120000));
    QVERIFY2(browser.exitCode() == 0, browser.readAllStandardError().constData());
    m_sizes = QJsonDocument::fromJson(browser.readAllStandardOutput())
                  .object()
                  .value(QLatin1String("sizes"))
                  .toArray();
    // Output that can't be parsed gives an empty array and fails here, before sizes_data() hands
    // out the indexes 0 and 1.
    QCOMPARE(m_sizes.size(), 2);
}

// The index is the place of the size in the script's arguments, so the two lists must keep the
// same order.
void TestYieldReport::sizes_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("1280x800") << 0;
    QTest::newRow("390 px phone") << 1;
}

void TestYieldReport::sizes()
{
    QFETCH(int, index);
    const QJsonObject dom = m_sizes.at(index).toObject();

    // Nothing fetched but the page itself, and no script in it.
    QCOMPARE(dom.value(QLatin1String("requests")).toArray(),
             QJsonArray({QUrl::fromLocalFile(m_page).toString()}));
    QCOMPARE(dom.value(QLatin1String("scripts")).toInt(), 0);

    // Nothing wider than the window.
    const int width = dom.value(QLatin1String("clientWidth")).toInt();
    // clientWidth leaves out a scroll bar, so it may be less than the window's width but not more.
    QVERIFY(width > 0 && width <= dom.value(QLatin1String("width")).toInt());
    // scrollWidth grows beyond clientWidth as soon as the content sticks out sideways, so equal
    // values mean that the page doesn't scroll to the side.
    QCOMPARE(dom.value(QLatin1String("scrollWidth")).toInt(), width);
    QCOMPARE(dom.value(QLatin1String("wider")).toArray(), QJsonArray());

    // The yields, as the hand-worked folder has them.
    QCOMPARE(dom.value(QLatin1String("firstPass")).toString(),
             QStringLiteral("33.3 % (2 of 6 boards)"));
    QCOMPARE(dom.value(QLatin1String("lastPass")).toString(),
             QStringLiteral("66.7 % (4 of 6 boards)"));
    QCOMPARE(dom.value(QLatin1String("runs")).toString(), QStringLiteral("9"));
    QCOMPARE(dom.value(QLatin1String("notCounted")).toString(),
             QStringLiteral("1 ended by a signal, 1 by a closed window"));
    QStringList bars;
    for (const QJsonValue& v : dom.value(QLatin1String("yieldBars")).toArray()) {
        const QJsonObject bar = v.toObject();
        bars << QStringLiteral("%1 %2: %3 / %4")
                    .arg(bar.value(QLatin1String("chart")).toString(),
                         bar.value(QLatin1String("group")).toString(),
                         bar.value(QLatin1String("first")).toString(),
                         bar.value(QLatin1String("last")).toString());
    }
    // The shares come from the groups' boards: on 2026-12-21 two of five boards pass first and
    // three of five last, so 40.0 % and 60.0 %; on line-2 it is one and two of four.
    QCOMPARE(
        bars,
        QStringList({"by-day 2026-12-20: 0.0 % / 50.0 %", "by-day 2026-12-21: 40.0 % / 60.0 %",
                     "by-station line-1: 33.3 % / 66.7 %", "by-station line-2: 25.0 % / 50.0 %"}));

    // Each Pareto bar drawn, with its count, the longest first.
    const QJsonArray pareto = dom.value(QLatin1String("pareto")).toArray();
    QStringList entries;
    for (const QJsonValue& v : pareto) {
        const QJsonObject bar = v.toObject();
        // A bar without width would still have its label and count in the DOM, so the text alone
        // doesn't prove that it is drawn.
        QVERIFY2(bar.value(QLatin1String("barWidth")).toDouble() > 0,
                 qPrintable(bar.value(QLatin1String("label")).toString()));
        entries << QStringLiteral("%1 %2 %3")
                       .arg(bar.value(QLatin1String("list")).toString(),
                            bar.value(QLatin1String("count")).toString(),
                            bar.value(QLatin1String("label")).toString());
    }
    QCOMPARE(entries,
             QStringList({"pareto-stages 3 display", "pareto-stages 2 led",
                          "pareto-reasons 3 display: step #: digit # written #, read back # (bit "
                          "# dropped)",
                          "pareto-reasons 1 led: asked for dark, read back lit",
                          "pareto-reasons 1 led: fatal error #: The board is not in the PC"}));
    // The first two entries are the stage bars, display with 3 failures and led with 2, as the
    // comparison above has made sure.
    const double longest = pareto.at(0).toObject().value(QLatin1String("barWidth")).toDouble();
    const double next = pareto.at(1).toObject().value(QLatin1String("barWidth")).toDouble();
    // Lengths must follow the counts: 2 / 3 is 0.667, and the 0.02 leaves room for rounding to
    // pixels.
    QVERIFY2(qAbs(next / longest - 2.0 / 3.0) < 0.02, qPrintable(QString::number(next / longest)));

    // Every axis named, and the names laid out.
    const QJsonArray labels = dom.value(QLatin1String("axisLabels")).toArray();
    QStringList named;
    for (const QJsonValue& v : labels) {
        const QJsonObject label = v.toObject();
        // A label that is hidden or not laid out has a width of 0.
        QVERIFY(label.value(QLatin1String("width")).toDouble() > 0);
        named << QStringLiteral("%1: %2").arg(label.value(QLatin1String("section")).toString(),
                                              label.value(QLatin1String("text")).toString());
    }
    // A label repeated within a section is kept once, at its first place, so the list does not
    // depend on how often it is drawn.
    named.removeDuplicates();
    QCOMPARE(named, QStringList({"by-day: Yield (%)", "by-day: Day (UTC)", "by-station: Yield (%)",
                                 "by-station: Station",
                                 "pareto-stages: Failures (of 5 in all), "
                                 "most first",
                                 "pareto-reasons: Failures (of 5 in all), most first",
                                 "durations: Stages", "durations: Stage duration (s)"}));

    QStringList histograms;
    for (const QJsonValue& v : dom.value(QLatin1String("histograms")).toArray()) {
        QStringList counts;
        for (const QJsonValue& c : v.toObject().value(QLatin1String("counts")).toArray())
            counts << QString::number(c.toInt());
        histograms << v.toObject().value(QLatin1String("stage")).toString() + QLatin1Char(' ') +
                          counts.join(QLatin1Char(','));
    }
    // The same bins as in paretoAndRest() of tst_yield.cpp, now read from the page: nine counts
    // per stage, zeros included.
    QCOMPARE(histograms, QStringList({"display 0,0,0,1,0,8,0,0,0", "led 11,0,0,0,0,0,0,0,0",
                                      "serial 0,0,0,2,0,0,0,0,0"}));

    // The last failing runs, newest first, and the counter that rose.
    const QJsonArray failed = dom.value(QLatin1String("failedRuns")).toArray();
    QCOMPARE(failed.size(), 5);
    // Run 11 comes first because the page turns the file's order round. Its start is day 2, minute
    // 10, and the "-" stands for the slot that the record lacks.
    QCOMPARE(failed.at(0).toArray(),
             QJsonArray({"2026-12-21 09:10:00", "SN-6", "line-2", "-", "run_all",
                         "display: step 1: digit 1 written 14, read back 6 (bit 3 dropped)"}));
    // The oldest of the five is run 1. Here the slot is known, and the reason keeps its numbers.
    QCOMPARE(failed.at(4).toArray(),
             QJsonArray({"2026-12-20 09:00:00", "SN-1", "line-1", "A", "run_all",
                         "display: step 3: digit 1 written 12, read back 4 (bit 3 dropped)"}));
    // Rises of 1 and 2 add up to 3 over 2 runs. The time is the start of run 8, the later of the
    // two.
    QCOMPARE(dom.value(QLatin1String("counterRises")).toArray(),
             QJsonArray({QJsonArray({"/dev/ttyS0", "overrun", "3", "2", "2026-12-21 09:07:00"})}));

    const QString shot = dom.value(QLatin1String("screenshot")).toString();
    QFile png(shot);
    QVERIFY2(png.open(QIODevice::ReadOnly), qPrintable(shot));
    // These eight bytes open every PNG file, so an empty file or one of another kind fails here.
    QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
}

QTEST_GUILESS_MAIN(TestYieldReport)
#include "tst_yield_report.moc"
