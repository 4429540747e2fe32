/*
 * Checks the Korvel window in two ways. The design tests build a KorvelPanel on its own and
 * compare its size, controls, fonts and chart data with fixed values, given in twips where they
 * are positions. The behaviour tests open it as a user would, by a click on the main window of a
 * PanelRig, because they need that rig's call log, messages and exit codes to show what the window
 * does not do. Those tests use make() and not load(), since the button that opens the window is
 * enabled only before the main panel loads.
 */
#include "panel_rig.h"

#include "windows/korvel_panel/korvel_panel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestKorvelPanel : public QObject
{
    Q_OBJECT

private slots:
    void windowAsDesigned()
    {
        KorvelPanel k;
        QCOMPARE(k.windowTitle(), QStringLiteral("Korvel Analog Board Test"));
        QCOMPARE(k.size(), QSize(formkit::twipsToPixelsX(7620), formkit::twipsToPixelsY(4704)));
        QCOMPARE(k.font().pointSizeF(), 13.8);
        QVERIFY(k.font().bold());
        // Qt may quit the application when the last visible window with this attribute closes. The
        // main window is hidden while this one is open, so the attribute has to be off here.
        QVERIFY(!k.testAttribute(Qt::WA_QuitOnClose));
    }

    void controlsSitAtTheirPlaces_data()
    {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("twips");
        // Each row is named after the control's object name, and the test finds the control by
        // that tag. Renaming a row therefore changes which widget is checked.
        QTest::newRow("lblAnalogOut") << "KorvelPanel" << QRect(720, 120, 2652, 372);
        QTest::newRow("picAnalogOut") << "KorvelPanel" << QRect(480, 480, 3132, 2772);
        // Positions are relative to the parent. The chart sits 120 twips inside picAnalogOut,
        // which itself starts at 480, so its left edge is 600 twips from the window's.
        QTest::newRow("MSChart1") << "picAnalogOut" << QRect(120, 120, 2892, 2532);
        QTest::newRow("lblAnalogIn") << "KorvelPanel" << QRect(4320, 120, 2652, 372);
        QTest::newRow("picAnalogIn") << "KorvelPanel" << QRect(4080, 480, 3132, 2772);
        QTest::newRow("btnStart") << "KorvelPanel" << QRect(3000, 3840, 1812, 372);
    }
    void controlsSitAtTheirPlaces()
    {
        QFETCH(QString, parentName);
        QFETCH(QRect, twips);
        KorvelPanel k;
        auto* w = k.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(w->geometry(),
                 formkit::twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    void captionsAndFonts()
    {
        KorvelPanel k;
        QCOMPARE(k.lblAnalogOut->text(), QStringLiteral("Analog Out Signal"));
        QCOMPARE(k.lblAnalogIn->text(), QStringLiteral("Analog In Signal"));
        QCOMPARE(k.btnStart->text(), QStringLiteral("Start Test"));
        // Labels take the window's font; the start button and the picture boxes their own.
        QCOMPARE(k.lblAnalogOut->font().pointSizeF(), 13.8);
        QVERIFY(k.lblAnalogIn->font().bold());
        // The casts give the list one element type; a braced list of different pointer types would
        // not compile in a range-based for.
        for (QWidget* w : {static_cast<QWidget*>(k.btnStart), static_cast<QWidget*>(k.picAnalogOut),
                           static_cast<QWidget*>(k.picAnalogIn)}) {
            QCOMPARE(w->font().pointSizeF(), 7.8);
            QVERIFY(!w->font().bold());
        }
        for (QFrame* pic : {k.picAnalogOut, k.picAnalogIn}) {
            QCOMPARE(pic->palette().color(QPalette::Window),
                     formkit::toQColor(formkit::SystemColor::HighlightText));
            // Qt paints a child widget's palette background only when this flag is set, so the
            // colour checked above would not show without it.
            QVERIFY(pic->autoFillBackground());
        }
        QVERIFY(k.picAnalogIn->findChildren<QWidget*>().isEmpty());
    }

    void chartHoldsTheDesignData()
    {
        KorvelPanel k;
        QChart* chart = k.MSChart1->chart();
        // An animated chart could also differ between the two pictures that startTestDoesNothing
        // compares.
        QCOMPARE(chart->animationOptions(), QChart::NoAnimation);
        QCOMPARE(chart->series().size(), 1);
        auto* bars = qobject_cast<QBarSeries*>(chart->series().first());
        QVERIFY(bars);
        // Each inner list is one bar set and each position in it is one category. The second value
        // of the first list, 69, is therefore the bar of C1 at R2.
        const QList<QList<qreal>> expected = {
            {41, 69, 62, 81, 95}, {67, 24, 64, 27, 42}, {34, 78, 5, 61, 27}, {0, 58, 45, 91, 36}};
        QCOMPARE(bars->count(), 4);
        for (int c = 0; c < 4; ++c) {
            QBarSet* set = bars->barSets().at(c);
            QCOMPARE(set->label(), QStringLiteral("C%1").arg(c + 1));
            QList<qreal> values;
            // The loop runs to the set's own count, so a set with too few or too many values fails
            // the comparison below instead of being cut to fit.
            for (int r = 0; r < set->count(); ++r)
                values << set->at(r);
            QCOMPARE(values, expected.at(c));
        }
        const auto axes = chart->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        auto* rows = qobject_cast<QBarCategoryAxis*>(axes.first());
        QVERIFY(rows);
        QCOMPARE(rows->categories(), (QStringList{"r", "R2", "R3", "R4", "R5"}));
    }

    void startTestDoesNothing()
    {
        PanelRig rig;
        rig.make().show();
        rig.click(QStringLiteral("btnKorvel"));
        auto* k = qobject_cast<KorvelPanel*>(rig.panel->korvelPanel());
        QVERIFY(k);
        // The picture, the call log and the messages are all taken around the click, so a change
        // in the window, a board or port call and a dialog would each be noticed.
        const QPixmap before = k->grab();
        const auto calls = rig.log->calls();
        QTest::mouseClick(k->btnStart, Qt::LeftButton);
        QVERIFY(k->isVisible());
        QVERIFY(!rig.panel->isVisible());
        QCOMPARE(rig.log->calls(), calls);
        QVERIFY(rig.messages.messages.empty());
        QCOMPARE(k->grab().toImage(), before.toImage());
    }

    void shownAtTheCentreOfTheScreen()
    {
        PanelRig rig;
        rig.make().show();
        rig.click(QStringLiteral("btnKorvel"));
        auto* k = qobject_cast<KorvelPanel*>(rig.panel->korvelPanel());
        QVERIFY(k);
        const QPoint centre = k->screen()->availableGeometry().center();
        // One pixel of slack is needed because QRect::center() rounds. A frame 100 pixels wide
        // that starts at 0 has its centre at 49, not 50.
        QVERIFY(qAbs(k->frameGeometry().center().x() - centre.x()) <= 1);
        QVERIFY(qAbs(k->frameGeometry().center().y() - centre.y()) <= 1);
    }

    void closingNeverEndsTheProgram()
    {
        PanelRig rig;
        rig.make().show();
        rig.click(QStringLiteral("btnKorvel"));
        auto* k = qobject_cast<KorvelPanel*>(rig.panel->korvelPanel());
        QVERIFY(k);
        // The spy must be connected before close(), as it counts only signals sent after it is
        // made.
        QSignalSpy unloaded(k, &KorvelPanel::unloaded);
        QVERIFY(k->close());
        QCOMPARE(unloaded.count(), 1);
        QVERIFY(rig.panel->isVisible());
        QVERIFY(!rig.panel->isGone());
        QVERIFY(rig.exitCodes.isEmpty());
    }
};

QTEST_MAIN(TestKorvelPanel)
#include "tst_korvel_panel.moc"
