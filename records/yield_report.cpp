// The yield as one page: charts drawn as inline SVG, styles inline, no script and no link to
// anything, so it reads the same offline, from a CI system's artefacts or a mail.
#include "records/yield.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace records {

namespace {

// Angle brackets, ampersands and double quotes become entities, so the result fits between tags
// and inside a double-quoted attribute. Apostrophes stay as they are, so an attribute that holds
// such text must keep its double quotes. Escape a text once only: a second pass would show the
// entities themselves to the reader.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// These overloads turn each kind of value fill() takes into a QString. They stand above the
// template because its lookup for plain integers finds only what is declared before it. There is
// none for double: such a call would be ambiguous between the two integer overloads and not
// compile, so a fraction goes through number() first.
QString text(const QString& s)
{
    return s;
}
QString text(qint64 n)
{
    return QString::number(n);
}
QString text(int n)
{
    return QString::number(n);
}
QString text(QLatin1String s)
{
    return s;
}

// The template's %1, %2, ... filled in one pass, so a record's text that holds "%3" stays
// as it is.
template <typename... Values> QString fill(const QString& templ, const Values&... values)
{
    // Giving arg() all values at once is what makes it one pass; a chain of single calls would
    // search the text just inserted again. A placeholder may repeat, and each of its places gets
    // the same value.
    return templ.arg(text(values)...);
}

// One decimal, rounded, and a point as the separator whatever the locale, since QString::number()
// ignores it. SVG coordinates need that point: a decimal comma would split one number into two.
QString number(double value)
{
    return QString::number(value, 'f', 1);
}

// A share as a percentage: 29 of 30 boards gives "96.7 %". With no boards there is no yield to
// state, so a dash stands in for the division by zero.
QString yieldText(qint64 part, qint64 whole)
{
    return whole > 0 ? QStringLiteral("%1 %").arg(number(100.0 * double(part) / double(whole)))
                     : QStringLiteral("-");
}

// All charts share this frame, in viewBox units with y growing downwards. The 60 units below the
// plot hold the names under the bars (y 216) and the x axis label (y 254).
constexpr int kChartHeight = 260;
// The space above the plot is for the figure over a full bar, which is drawn 4 units above its
// top, at y 26.
constexpr int kPlotTop = 30;
// The zero line: bars grow upwards from here, so a bar's y is this minus its height. The plot is
// 200 - 30 = 170 units high.
constexpr int kPlotBottom = 200;
// Room for the tick labels, which end 4 units left of the axis, and for the turned y axis label at
// x 14.
constexpr int kPlotLeft = 56;

// Grouped bars, first pass and last pass, for each group; the axes named.
QString yieldChart(const QString& id, const QString& title, const QString& xLabel,
                   const QList<GroupYield>& groups)
{
    const int slot = 64;
    // Each group gets 64 units, but a chart is at least 360 wide so that its title and labels have
    // room. Four groups would need 328 and get 360; five get 56 + 16 + 320 = 392.
    const int width = std::max(360, kPlotLeft + 16 + slot * int(groups.size()));
    const int plotRight = width - 16;
    const int plotHeight = kPlotBottom - kPlotTop;
    QString svg;
    svg += QStringLiteral("<section id=\"%1\"><h2>%2</h2>").arg(id, esc(title));
    svg += fill(QStringLiteral("<svg class=\"chart\" role=\"img\" viewBox=\"0 0 %1 %2\" "
                               "aria-label=\"%3\">"),
                width, kChartHeight, esc(title));
    // The y axis, 0 to 100 %, with grid lines each 25 %.
    for (int pct = 0; pct <= 100; pct += 25) {
        // The 25 % line lies at 200 - 170 * 25 / 100 = 157.5. Its label is set 4 units lower,
        // because text is placed by its baseline and would otherwise sit on top of the line.
        const double y = kPlotBottom - plotHeight * pct / 100.0;
        svg += fill(QStringLiteral("<line class=\"grid\" x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\"/>"
                                   "<text class=\"tick\" x=\"%4\" y=\"%5\" "
                                   "text-anchor=\"end\">%6</text>"),
                    kPlotLeft, plotRight, number(y), kPlotLeft - 4, number(y + 4), pct);
    }
    svg += QStringLiteral("<text class=\"axis-label y-label\" transform=\"translate(14 %1) "
                          "rotate(-90)\" text-anchor=\"middle\">Yield (%)</text>")
               .arg((kPlotTop + kPlotBottom) / 2);
    svg += fill(QStringLiteral("<text class=\"axis-label x-label\" x=\"%1\" y=\"%2\" "
                               "text-anchor=\"middle\">%3</text>"),
                (kPlotLeft + plotRight) / 2, kChartHeight - 6, esc(xLabel));
    // The groups share the whole plot width, so a few groups spread out over the minimum width:
    // one group gets 288 units, five get 64 each. Without groups the fixed slot avoids a division
    // by zero, and the chart is just its empty axes.
    const double step = groups.isEmpty() ? slot : double(plotRight - kPlotLeft) / groups.size();
    // Two bars at 36 % of the step leave over a quarter of it free between neighbouring groups. At
    // a step of 64 a bar is 23.04 wide; the cap of 24 keeps a lone group from becoming two broad
    // blocks.
    const double bar = std::min(24.0, step * 0.36);
    // With many groups only some are named, so the names do not overlap.
    const qsizetype nameEvery = std::max<qsizetype>(1, qsizetype(58 / step) + 1);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const GroupYield& g = groups[i];
        // The middle of the group's own share of the axis: the first of five groups is centred at
        // 56 + 64 * 0.5 = 88.
        const double centre = kPlotLeft + step * (double(i) + 0.5);
        svg += QStringLiteral("<g class=\"group\" data-group=\"%1\">").arg(esc(g.group));
        const std::pair<const char*, qint64> kBars[] = {{"first-pass", g.firstPass},
                                                        {"last-pass", g.lastPass}};
        // The pair straddles the centre with a gap of 2 between its bars: the first ends 1 unit
        // left of the centre, and adding bar + 2 below starts the second 1 unit right of it.
        double x = centre - bar - 1;
        for (const auto& [kind, part] : kBars) {
            // A group without boards gets bars of no height and a dash as its label. For 9 of 12
            // boards the share is 0.75, the bar 127.5 high with its top at y 72.5, and the figure
            // above it at 68.5.
            const double share = g.boards > 0 ? double(part) / double(g.boards) : 0;
            const double h = plotHeight * share;
            const QString label = yieldText(part, g.boards);
            // The order of the values must match the placeholders, of which %10 to %13 are read as
            // two-digit numbers. The label serves three times: as data-yield, in the tooltip and
            // above the bar.
            svg += fill(QStringLiteral("<g class=\"bar %1\" data-yield=\"%2\"><title>%3: %4 %2 "
                                       "(%5 of %6 boards, %7 runs)</title>"
                                       "<rect x=\"%8\" y=\"%9\" width=\"%10\" height=\"%11\"/>"
                                       "<text class=\"value\" x=\"%12\" y=\"%13\" "
                                       "text-anchor=\"middle\">%2</text></g>"),
                        QLatin1String(kind), label, esc(g.group),
                        QLatin1String(kind) == QLatin1String("first-pass")
                            ? QStringLiteral("first pass")
                            : QStringLiteral("last pass"),
                        part, g.boards, g.runs, number(x), number(kPlotBottom - h), number(bar),
                        number(h), number(x + bar / 2), number(kPlotBottom - h - 4));
            x += bar + 2;
        }
        // The name is cut to 12 characters before it is escaped; cutting afterwards could split an
        // entity. The full name remains in the tooltip and in the table below the chart.
        if (i % nameEvery == 0)
            svg += fill(QStringLiteral("<text class=\"tick group-name\" x=\"%1\" y=\"%2\" "
                                       "text-anchor=\"middle\">%3</text>"),
                        number(centre), kPlotBottom + 16, esc(g.group.left(12)));
        svg += QStringLiteral("</g>");
    }
    // SVG paints in document order, so the axes come after the bars and stay visible over their
    // edges.
    svg += fill(QStringLiteral("<line class=\"axis\" x1=\"%1\" x2=\"%1\" y1=\"%2\" y2=\"%3\"/>"
                               "<line class=\"axis\" x1=\"%1\" x2=\"%4\" y1=\"%3\" y2=\"%3\"/>"),
                kPlotLeft, kPlotTop, kPlotBottom, plotRight);
    svg += QStringLiteral("</svg><p class=\"legend\"><span class=\"key first-pass\"></span>"
                          " first pass <span class=\"key last-pass\"></span> last pass</p>");
    // The figures as a table too, for a reader without the picture.
    svg += QStringLiteral("<table><thead><tr><th>%1</th><th>Boards</th><th>Runs</th>"
                          "<th>First pass</th><th>Last pass</th></tr></thead><tbody>")
               .arg(esc(xLabel));
    for (const GroupYield& g : groups)
        svg +=
            fill(QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>"),
                 esc(g.group), g.boards, g.runs, yieldText(g.firstPass, g.boards),
                 yieldText(g.lastPass, g.boards));
    svg += QStringLiteral("</tbody></table></section>");
    return svg;
}

// The Pareto: one bar a failing stage or reason, longest first, with its count.
QString paretoBars(const QString& id, const QString& title, const QList<ParetoEntry>& entries)
{
    QString html = QStringLiteral("<section id=\"%1\"><h2>%2</h2>").arg(id, esc(title));
    // This return also keeps an empty list away from the divisions by most and total further down.
    if (entries.isEmpty())
        return html + QStringLiteral("<p>No stage failed.</p></section>");
    qint64 most = 0;
    qint64 total = 0;
    // Both sums are needed before the first bar is drawn: the bar lengths are relative to the
    // largest entry, the cumulative figures to the total. The total adds up the entries, so a run
    // that failed in two stages counts twice in it.
    for (const ParetoEntry& e : entries) {
        most = std::max(most, e.failures);
        total += e.failures;
    }
    html += QStringLiteral("<p class=\"axis-label\">Failures (of %1 in all), most first</p>")
                .arg(total);
    html += QStringLiteral("<ol class=\"pareto\">");
    qint64 running = 0;
    for (const ParetoEntry& e : entries) {
        running += e.failures;
        // An entry without a reason stands for its whole stage, so one function draws both the
        // stages' and the reasons' Pareto.
        const QString label =
            e.reason.isEmpty() ? e.stage : QStringLiteral("%1: %2").arg(e.stage, e.reason);
        // The largest entry fills the line and the others are measured against it. Entries of 6, 3
        // and 1 failures get widths of 100, 50 and 10, and cumulative figures of 60.0, 90.0 and
        // 100.0 %. The entries are taken in the order given, so the caller must pass them sorted,
        // most failures first.
        const double share = 100.0 * double(e.failures) / double(most);
        // The bar's viewBox is 100 wide and stretched without keeping its proportions, so the
        // width is a percentage of whatever width the page gives the line.
        html += fill(QStringLiteral("<li class=\"pareto-bar\" data-count=\"%1\">"
                                    "<span class=\"label\">%2</span>"
                                    "<svg class=\"bar-line\" viewBox=\"0 0 100 10\" "
                                    "preserveAspectRatio=\"none\" aria-hidden=\"true\">"
                                    "<rect x=\"0\" y=\"0\" height=\"10\" width=\"%3\"/></svg>"
                                    "<span class=\"count\">%1</span>"
                                    "<span class=\"cumulative\">%4 % cumulative</span></li>"),
                     e.failures, esc(label), number(share),
                     number(100.0 * double(running) / double(total)));
    }
    return html + QStringLiteral("</ol></section>");
}

// The label of a bin, from the end of the one before it to its own: "0-0.5", "0.5-1" and so on to
// "30-60", then "60+". The bin must be a valid index of kDurationBinEnds.
QString binName(std::size_t bin)
{
    const auto seconds = [](double s) { return QString::number(s); };
    // The last bin is open and its stored end of 0 is no limit, so it is named by the end of the
    // bin before it.
    if (bin + 1 == kDurationBinEnds.size())
        return QStringLiteral("%1+").arg(seconds(kDurationBinEnds[bin - 1]));
    const double from = bin == 0 ? 0 : kDurationBinEnds[bin - 1];
    return QStringLiteral("%1-%2").arg(seconds(from), seconds(kDurationBinEnds[bin]));
}

// Each stage's durations in the fixed bins, a small histogram each.
QString durationHistograms(const YieldTally& tally)
{
    QString html = QStringLiteral("<section id=\"durations\"><h2>Stage durations</h2>");
    const auto durations = tally.durations();
    if (durations.isEmpty())
        return html + QStringLiteral("<p>No stage ran.</p></section>");
    const int bins = int(kDurationBinEnds.size());
    // Each bin takes 40 units, so nine bins make the drawing 56 + 16 + 360 = 432 wide.
    const int width = kPlotLeft + 16 + bins * 40;
    const int plotRight = width - 16;
    const int plotHeight = kPlotBottom - kPlotTop;
    for (auto it = durations.cbegin(); it != durations.cend(); ++it) {
        // Starting at 1 keeps the division below defined when all bins of a stage are empty. Each
        // stage is scaled to its own fullest bin, so bar heights compare within one histogram and
        // not between two; the tick at the top gives the scale.
        qint64 most = 1;
        for (qint64 count : it.value())
            most = std::max(most, count);
        html +=
            fill(QStringLiteral("<figure class=\"histogram\" data-stage=\"%1\"><figcaption>%1"
                                "</figcaption><svg class=\"chart\" role=\"img\" viewBox=\"0 0 %2 "
                                "%3\" aria-label=\"%1 durations\">"),
                 esc(it.key()), width, kChartHeight);
        html +=
            fill(QStringLiteral("<text class=\"axis-label y-label\" transform=\"translate(14 %1) "
                                "rotate(-90)\" text-anchor=\"middle\">Stages</text>"
                                "<text class=\"axis-label x-label\" x=\"%2\" y=\"%3\" "
                                "text-anchor=\"middle\">Stage duration (s)</text>"),
                 (kPlotTop + kPlotBottom) / 2, (kPlotLeft + plotRight) / 2, kChartHeight - 6);
        html += fill(QStringLiteral("<text class=\"tick\" x=\"%1\" y=\"%2\" text-anchor=\"end\">%3"
                                    "</text><text class=\"tick\" x=\"%1\" y=\"%4\" "
                                    "text-anchor=\"end\">0</text>"),
                     kPlotLeft - 4, kPlotTop + 4, most, kPlotBottom + 4);
        const double step = double(plotRight - kPlotLeft) / bins;
        for (int bin = 0; bin < bins; ++bin) {
            const qint64 count = it.value()[std::size_t(bin)];
            // With 12 runs in the fullest bin, a bin of 3 is 170 * 3 / 12 = 42.5 high and starts
            // at y 157.5.
            const double h = plotHeight * double(count) / double(most);
            // The bar is inset by 2 units on either side of its 40, which leaves it 36 wide and
            // separates it from its neighbours by 4.
            const double x = kPlotLeft + step * bin + 2;
            html += fill(QStringLiteral("<g class=\"bin\" data-count=\"%1\"><title>%2 s: %1</title>"
                                        "<rect x=\"%3\" y=\"%4\" width=\"%5\" height=\"%6\"/>"
                                        "<text class=\"tick\" x=\"%7\" y=\"%8\" "
                                        "text-anchor=\"middle\">%2</text>"),
                         count, binName(std::size_t(bin)), number(x), number(kPlotBottom - h),
                         number(step - 4), number(h), number(x + (step - 4) / 2), kPlotBottom + 16);
            // An empty bin shows no figure, which would only clutter the zero line, but it keeps
            // its name, its tooltip and its data-count of 0.
            if (count > 0)
                html += fill(QStringLiteral("<text class=\"value\" x=\"%1\" y=\"%2\" "
                                            "text-anchor=\"middle\">%3</text>"),
                             number(x + (step - 4) / 2), number(kPlotBottom - h - 4), count);
            html += QStringLiteral("</g>");
        }
        html += fill(QStringLiteral("<line class=\"axis\" x1=\"%1\" x2=\"%1\" y1=\"%2\" y2=\"%3\"/>"
                                    "<line class=\"axis\" x1=\"%1\" x2=\"%4\" y1=\"%3\" y2=\"%3\"/>"
                                    "</svg></figure>"),
                     kPlotLeft, kPlotTop, kPlotBottom, plotRight);
    }
    return html + QStringLiteral("</section>");
}

QString failuresList(const YieldTally& tally)
{
    QString html = QStringLiteral("<section id=\"failures\"><h2>Last failing runs</h2>");
    const QList<FailedRun> failures = tally.lastFailures();
    if (failures.isEmpty())
        return html + QStringLiteral("<p>No run failed.</p></section>");
    // The reasons take half the width, so a phone's column is not a word wide.
    html += QStringLiteral("<table class=\"failures\"><colgroup><col style=\"width:15%\">"
                           "<col style=\"width:11%\"><col style=\"width:10%\">"
                           "<col style=\"width:6%\"><col style=\"width:9%\">"
                           "<col style=\"width:49%\"></colgroup>"
                           "<thead><tr><th>Start (UTC)</th><th>Board serial</th>"
                           "<th>Station</th><th>Slot</th><th>Test</th><th>Reasons</th></tr>"
                           "</thead><tbody>");
    // The tally hands the failures over oldest first; walking them backwards puts the latest run
    // at the top of the table.
    for (auto it = failures.crbegin(); it != failures.crend(); ++it) {
        QStringList reasons;
        // Each reason is escaped on its own before they are joined, so the line breaks between
        // them remain markup while the reasons' own text cannot add any.
        for (const QString& reason : it->reasons)
            reasons << esc(reason);
        // All six cells go into a single arg() call, for the same reason as in fill(): a percent
        // sign and digit in a serial or reason stay text. The start is converted to UTC to agree
        // with the column's heading.
        html += QStringLiteral("<tr class=\"failed-run\"><td>%1</td><td>%2</td><td>%3</td>"
                               "<td>%4</td><td>%5</td><td>%6</td></tr>")
                    .arg(esc(it->start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                         esc(it->boardSerial.isEmpty() ? QStringLiteral("-") : it->boardSerial),
                         esc(it->station.isEmpty() ? QStringLiteral("-") : it->station),
                         esc(it->slot.isEmpty() ? QStringLiteral("-") : it->slot), esc(it->test),
                         reasons.join(QStringLiteral("<br>")));
    }
    return html + QStringLiteral("</tbody></table></section>");
}

// One row for each device and counter, in the order the tally gives them. The rise is the sum kept
// by the tally, and the time is that of the last run it rose in, shown in UTC.
QString risesTable(const YieldTally& tally)
{
    QString html = QStringLiteral("<section id=\"counters\"><h2>Serial line counters that "
                                  "rose</h2>");
    const QList<CounterRise> rises = tally.counterRises();
    if (rises.isEmpty())
        return html + QStringLiteral("<p>No line error counter rose during a loopback.</p>"
                                     "</section>");
    html += QStringLiteral("<table><thead><tr><th>Device</th><th>Counter</th><th>Rise</th>"
                           "<th>Runs</th><th>Last (UTC)</th></tr></thead><tbody>");
    for (const CounterRise& r : rises)
        html += fill(QStringLiteral("<tr class=\"counter-rise\"><td>%1</td><td>%2</td><td>%3</td>"
                                    "<td>%4</td><td>%5</td></tr>"),
                     esc(r.device), esc(r.counter), r.rise, r.runs,
                     esc(r.last.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    return html + QStringLiteral("</tbody></table></section>");
}

// The class names here are those the functions above write, so a rename has to be made in both
// places. The pass colours are set as fill for the bars and as background for the legend's keys,
// which are plain spans. The fixed table layout makes the browser keep to the column widths of the
// failures table.
const char kStyle[] = R"(
*{box-sizing:border-box}
body{font-family:"DejaVu Sans",sans-serif;margin:0 auto;padding:12px;max-width:1100px;
color:#1b1b1b;background:#fff;overflow-wrap:anywhere}
h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em}
svg.chart{width:100%;max-width:900px;height:auto;display:block}
.grid{stroke:#ddd}.axis{stroke:#333}
.tick{font-size:11px;fill:#333}.axis-label{font-size:12px;fill:#111}
.value{font-size:10px;fill:#111}
.first-pass rect,.key.first-pass{fill:#2b6cb0;background:#2b6cb0}
.last-pass rect,.key.last-pass{fill:#68a063;background:#68a063}
.bin rect{fill:#8a6bb5}
.key{display:inline-block;width:12px;height:12px;vertical-align:middle}
table{border-collapse:collapse;width:100%;table-layout:fixed;margin:8px 0;font-size:.9em}
@media (max-width:600px){table.failures{font-size:.75em}th,td{padding:2px 3px}}
th,td{border:1px solid #ccc;padding:3px 5px;text-align:left;vertical-align:top}
ol.pareto{padding-left:1.6em}
.pareto-bar{margin:6px 0}
.pareto-bar .label{display:block}
.pareto-bar svg.bar-line{display:inline-block;width:70%;height:12px;vertical-align:middle}
.pareto-bar rect{fill:#c0504d}
.pareto-bar .count{font-weight:bold;margin:0 6px}
.pareto-bar .cumulative{font-size:.85em;color:#555}
.histogram{margin:8px 0}
.summary td:first-child{width:40%}
)";

} // namespace

// Builds the page from top to bottom in one string and returns it as UTF-8, the encoding its meta
// tag declares. It only reads the tally. The tally should have been made with byDayAndStation on,
// since the two yield charts draw those counts.
QByteArray yieldReportHtml(const YieldTally& tally, const QString& folder)
{
    const GroupYield all = tally.all();
    QString html;
    // The folder and the style are inserted by one arg() call, so the percent signs in the CSS are
    // left alone. The policy has to allow inline styles, because both the style element and the
    // column widths depend on them.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, "
                           "initial-scale=1\">"
                           // Nothing outside the page is ever fetched.
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                           "'none'; style-src 'unsafe-inline'; img-src data:\">"
                           "<title>Yield of %1</title><style>%2</style></head><body>")
                .arg(esc(folder), QString::fromLatin1(kStyle));
    html += QStringLiteral("<h1>Yield of %1</h1>").arg(esc(folder));
    // The number of boards, %3, is the whole for both yields, while the runs are stated apart: a
    // board run three times is one board and three runs. The runs left out are listed so that the
    // totals can be accounted for.
    html +=
        fill(QStringLiteral("<table class=\"summary\" id=\"summary\"><tbody>"
                            "<tr><td>First-pass yield</td><td id=\"first-pass-yield\">%1 "
                            "(%2 of %3 boards)</td></tr>"
                            "<tr><td>Last-pass yield</td><td id=\"last-pass-yield\">%4 "
                            "(%5 of %3 boards)</td></tr>"
                            "<tr><td>Runs counted</td><td id=\"runs\">%6</td></tr>"
                            "<tr><td>Not counted</td><td id=\"not-counted\">%7 ended by a signal, "
                            "%8 by a closed window</td></tr></tbody></table>"),
             yieldText(all.firstPass, all.boards), all.firstPass, all.boards,
             yieldText(all.lastPass, all.boards), all.lastPass, all.runs, tally.endedBySignal(),
             tally.windowClosed());
    // This paragraph tells the reader the counting rules that YieldTally applies, so it has to
    // change along with them.
    html += QStringLiteral("<p>Every run counts, retries too; a board serial's first run is its "
                           "first pass, its last run its last. Runs a signal or a closed window "
                           "ended are not counted; a fatal error counts as not passing.</p>");
    html += yieldChart(QStringLiteral("by-day"), QStringLiteral("Yield per day"),
                       QStringLiteral("Day (UTC)"), tally.byDay());
    html += yieldChart(QStringLiteral("by-station"), QStringLiteral("Yield per station"),
                       QStringLiteral("Station"), tally.byStation());
    html += paretoBars(QStringLiteral("pareto-stages"), QStringLiteral("Failing stages"),
                       tally.failingStages());
    html += paretoBars(QStringLiteral("pareto-reasons"), QStringLiteral("Failing reasons"),
                       tally.failingReasons());
    html += durationHistograms(tally);
    html += failuresList(tally);
    html += risesTable(tally);
    html += QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

} // namespace records
