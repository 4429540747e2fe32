#include "windows/korvel_panel/korvel_panel.h"

#include "kits/formkit/controls.h"
#include "kits/formkit/units.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsLayout>
#include <QLabel>
#include <QPushButton>
#include <QValueAxis>

namespace {

QFrame* makePictureBox(const QString& name, QWidget* parent, int left)
{
    auto* box = new QFrame(parent);
    formkit::nameControl(box, name);
    formkit::placeTwips(box, left, 480, 3132, 2772);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    formkit::setBackColor(box, formkit::SystemColor::HighlightText);
    box->setFont(formkit::makeFont(QStringLiteral("MS Sans Serif"), 7.8));
    return box;
}

QLabel* makeLabel(const QString& name, const QString& caption, QWidget* parent, int left)
{
    auto* label = new formkit::Label(caption, parent);
    formkit::nameControl(label, name);
    formkit::placeTwips(label, left, 120, 2652, 372);
    label->setWordWrap(false);
    // The stand-in face runs wider than the narrow bitmap face the caption was sized for;
    // narrowed a little, it fits its label at the given size.
    QFont font = label->font();
    font.setStretch(90);
    label->setFont(font);
    return label;
}

QChart* makeChart(const QFont& font)
{
    const QStringList rows = {QStringLiteral("r"), QStringLiteral("R2"), QStringLiteral("R3"),
                              QStringLiteral("R4"), QStringLiteral("R5")};
    const struct
    {
        const char* label;
        QList<qreal> values;
    } columns[] = {
        {"C1", {41, 69, 62, 81, 95}},
        {"C2", {67, 24, 64, 27, 42}},
        {"C3", {34, 78, 5, 61, 27}},
        {"C4", {0, 58, 45, 91, 36}},
    };

    auto* series = new QBarSeries;
    for (const auto& column : columns) {
        auto* set = new QBarSet(QString::fromLatin1(column.label));
        set->append(column.values);
        series->append(set);
    }

    auto* chart = new QChart;
    // A grab or a test sees the finished picture at once.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(rows);
    categories->setLabelsFont(font);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    values->setRange(0, 100);
    values->setLabelsFont(font);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    // The chart is small: the legend goes under it so the five rows keep their labels.
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(font);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    return chart;
}

} // namespace

KorvelPanel::KorvelPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("KorvelPanel"));
    setWindowTitle(QStringLiteral("Korvel Analog Board Test"));
    // Closing this window never ends the program: the main window comes back instead.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(formkit::makeFont(QStringLiteral("MS Sans Serif"), 13.8, true));
    formkit::useClassicColours(this);
    formkit::sizeClientTwips(this, 7620, 4704);

    lblAnalogOut =
        makeLabel(QStringLiteral("lblAnalogOut"), QStringLiteral("Analog Out Signal"), this, 720);
    picAnalogOut = makePictureBox(QStringLiteral("picAnalogOut"), this, 480);
    MSChart1 = new QChartView(makeChart(picAnalogOut->font()), picAnalogOut);
    formkit::nameControl(MSChart1, QStringLiteral("MSChart1"));
    formkit::placeTwips(MSChart1, 120, 120, 2892, 2532);
    MSChart1->setRenderHint(QPainter::Antialiasing);
    picAnalogOut->setAccessibleName(QStringLiteral("Analog Out Signal picture"));
    MSChart1->setAccessibleName(QStringLiteral("Analog Out Signal chart"));

    lblAnalogIn =
        makeLabel(QStringLiteral("lblAnalogIn"), QStringLiteral("Analog In Signal"), this, 4320);
    picAnalogIn = makePictureBox(QStringLiteral("picAnalogIn"), this, 4080);
    picAnalogIn->setAccessibleName(QStringLiteral("Analog In Signal picture"));

    btnStart = new QPushButton(QStringLiteral("Start Test"), this);
    formkit::nameControl(btnStart, QStringLiteral("btnStart"));
    formkit::placeTwips(btnStart, 3000, 3840, 1812, 372);
    btnStart->setFont(formkit::makeFont(QStringLiteral("MS Sans Serif"), 7.8));
}

void KorvelPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit unloaded();
}

QWidget* velmoraCreateKorvelPanel(QObject* context, std::function<void()> onUnloaded)
{
    auto* panel = new KorvelPanel;
    QObject::connect(panel, &KorvelPanel::unloaded, context, std::move(onUnloaded));
    return panel;
}
