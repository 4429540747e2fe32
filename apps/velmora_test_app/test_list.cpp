#include "apps/velmora_test_app/test_list.h"

#include "records/junit_report.h"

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
    const QStringList ports{QStringLiteral("--com1"), QStringLiteral("--com2")};
    return {
        {QStringLiteral("led"),
         records::junitCaseTitle(Stage::Led),
         false,
         false,
         {},
         {QStringLiteral("LED")}},
        {QStringLiteral("display"),
         records::junitCaseTitle(Stage::SevenSegment),
         false,
         false,
         {},
         {QStringLiteral("Display")}},
        {QStringLiteral("serial"),
         records::junitCaseTitle(Stage::Serial),
         false,
         true,
         ports,
         {QStringLiteral("Serial 9600"), QStringLiteral("Serial 28800"),
          QStringLiteral("Serial 115200")}},
        {QStringLiteral("all"),
         QStringLiteral("Run All Tests"),
         true,
         true,
         ports + QStringList{QStringLiteral("--virtual-operator"), QStringLiteral("--seed")},
         {QStringLiteral("LED"), QStringLiteral("Button"), QStringLiteral("DIP"),
          QStringLiteral("Display"), QStringLiteral("Serial")}},
    };
}

} // namespace

QString scriptedTestList(bool json)
{
    QString out;
    for (const ListedTest& test : listedTests()) {
        if (json) {
            const QJsonObject line{
                {QStringLiteral("name"), test.name},
                {QStringLiteral("title"), test.title},
                {QStringLiteral("needs_operator"), test.needsOperator},
                {QStringLiteral("needs_loopback"), test.needsLoopback},
                {QStringLiteral("options"), QJsonArray::fromStringList(test.options)},
                {QStringLiteral("lines"), QJsonArray::fromStringList(test.lines)}};
            out += QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) +
                   QLatin1Char('\n');
            continue;
        }
        QStringList needs;
        if (test.needsOperator)
            needs << QStringLiteral("an operator");
        if (test.needsLoopback)
            needs << QStringLiteral("a loopback");
        QString line = QStringLiteral("%1: %2").arg(test.name, test.title);
        if (!needs.isEmpty())
            line += QStringLiteral("; needs %1").arg(needs.join(QStringLiteral(" and ")));
        if (!test.options.isEmpty())
            line += QStringLiteral("; takes %1").arg(test.options.join(QLatin1Char(' ')));
        line += QStringLiteral("; lines %1").arg(test.lines.join(QStringLiteral(", ")));
        out += line + QLatin1Char('\n');
    }
    return out;
}
