/*
 * Describes the scripted tests as text, one line a test, either as prose or as JSON. A table of
 * rows is built afresh on each call, its words and titles looked up from the test and stage
 * values, and scriptedTestList then formats the rows in table order. Both forms read the same
 * rows, so a change to the table reaches both.
 */
#include "apps/velmora_test_app/test_list.h"

#include "apps/velmora_test_app/scripted_run.h"
#include "records/vocabulary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

struct ListedTest
{
    QString name;
    QString title;
    bool needsOperator = false;
    bool needsLoopback = false;
    QStringList options;
    QStringList lines;
};

// In the order --run runs them; the lines are those of ScriptedRun.
QList<ListedTest> listedTests()
{
    using records::Stage;
    using records::Test;
    const QStringList ports{QStringLiteral("--com1"), QStringLiteral("--com2")};
    QStringList serialLines;
    // One name a speed: the stage's short title, a space, then the speed.
    for (const char* speed : {"9600", "28800", "115200"})
        serialLines << records::shortTitleOf(Stage::Serial) + QLatin1Char(' ') +
                           QLatin1String(speed);
    QStringList runAllLines;
    // Follows the stage table, so a stage added there is listed for Run All without a change here.
    for (const auto& term : records::kStageTerms)
        runAllLines << QLatin1String(term.shortTitle);
    // Sets only the name and title; a row that sets no more needs nobody and no loopback, and
    // takes no options.
    const auto listed = [](Test test) {
        ListedTest named;
        named.name = scriptedTestWord(test);
        named.title = records::titleOf(test);
        return named;
    };
    ListedTest led = listed(Test::Led);
    led.lines = {records::shortTitleOf(Stage::Led)};
    ListedTest display = listed(Test::SevenSegment);
    display.lines = {records::shortTitleOf(Stage::SevenSegment)};
    ListedTest serial = listed(Test::Serial);
    serial.needsLoopback = true;
    serial.options = ports;
    serial.lines = serialLines;
    ListedTest all = listed(Test::RunAll);
    all.needsOperator = true;
    all.needsLoopback = true;
    all.options =
        ports + QStringList{QStringLiteral("--virtual-operator"), QStringLiteral("--seed")};
    all.lines = runAllLines;
    return {led, display, serial, all};
}

} // namespace

QString scriptedTestList(bool json)
{
    QString out;
    for (const ListedTest& test : listedTests()) {
        if (json) {
            // QJsonObject orders its keys by name, so "lines" is written first, whatever the order
            // here.
            const QJsonObject line{
                {QStringLiteral("name"), test.name},
                {QStringLiteral("title"), test.title},
                {QStringLiteral("needs_operator"), test.needsOperator},
                {QStringLiteral("needs_loopback"), test.needsLoopback},
                {QStringLiteral("options"), QJsonArray::fromStringList(test.options)},
                {QStringLiteral("lines"), QJsonArray::fromStringList(test.lines)}};
            // Compact output has no line breaks of its own, so a reader can parse each line as one
            // object.
            out += QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) +
                   QLatin1Char('\n');
            continue;
        }
        QStringList needs;
        if (test.needsOperator)
            needs << QStringLiteral("an operator");
        if (test.needsLoopback)
            needs << QStringLiteral("a loopback");
        // The two-argument arg() fills both places in one pass, so a "%2" inside a name would stay
        // as it is.
        QString line = QStringLiteral("%1: %2").arg(test.name, test.title);
        // Run All gives "; needs an operator and a loopback"; with no needs the clause is left
        // out.
        if (!needs.isEmpty())
            line += QStringLiteral("; needs %1").arg(needs.join(QStringLiteral(" and ")));
        if (!test.options.isEmpty())
            line += QStringLiteral("; takes %1").arg(test.options.join(QLatin1Char(' ')));
        line += QStringLiteral("; lines %1").arg(test.lines.join(QStringLiteral(", ")));
        out += line + QLatin1Char('\n');
    }
    return out;
}
