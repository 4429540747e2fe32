#include "look_checks.h"
#include "program_window.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// A desktop's dark scheme: light text on dark windows, buttons and edit boxes.
QPalette darkDesktop()
{
    QPalette p;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? QColor(127, 127, 127) : Qt::white;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Light, QColor(90, 90, 90));
        p.setColor(group, QPalette::Midlight, QColor(75, 75, 75));
        p.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        p.setColor(group, QPalette::Dark, QColor(25, 25, 25));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::ToolTipBase, QColor(25, 25, 25));
        p.setColor(group, QPalette::ToolTipText, Qt::white);
    }
    return p;
}

// One of the programs' windows, with its hidden labels shown too (the prompts, the write and
// display notes) as each is at some time of a run, and the panel with a stage highlighted.
struct AnyWindow : ShownWindow
{
    explicit AnyWindow(ProgramWindow which) : ShownWindow(which)
    {
        if (which == ProgramWindow::Panel)
            panelRig.panel->HighlightStage(named<formkit::Frame>(*panelRig.panel, "frmUserButton"),
                                           -1);
        for (QLabel* label : widget->findChildren<QLabel*>())
            label->show();
    }
};

} // namespace

class TestDesktopPalette : public QObject
{
    Q_OBJECT

    QPalette m_desktop;

    static void windows()
    {
        QTest::addColumn<ProgramWindow>("window");
        QTest::addColumn<bool>("darkFirst");
        QTest::newRow("panel, dark desktop at start") << ProgramWindow::Panel << true;
        QTest::newRow("panel, desktop turns dark") << ProgramWindow::Panel << false;
        QTest::newRow("Korvel window, dark desktop at start") << ProgramWindow::Korvel << true;
        QTest::newRow("Korvel window, desktop turns dark") << ProgramWindow::Korvel << false;
        QTest::newRow("SDRAM window, dark desktop at start") << ProgramWindow::Sdram << true;
        QTest::newRow("SDRAM window, desktop turns dark") << ProgramWindow::Sdram << false;
    }

private slots:
    void initTestCase()
    {
        m_desktop = QApplication::palette();
        // A text box's cursor that stays put, so two pictures of one window can be compared.
        QApplication::setCursorFlashTime(0);
    }
    void cleanup() { QApplication::setPalette(m_desktop); }

    // Every label's text, and every check box's, option button's and frame's, reads against
    // the background it is drawn on, with a dark palette on the desktop.
    void textReadsOnADarkDesktop_data() { windows(); }
    void textReadsOnADarkDesktop()
    {
        QFETCH(ProgramWindow, window);
        QFETCH(bool, darkFirst);
        if (darkFirst)
            QApplication::setPalette(darkDesktop());
        AnyWindow w(window);
        if (!darkFirst)
            QApplication::setPalette(darkDesktop());
        const QStringList faint = textBelowContrast(w.widget, 4.5);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
    }

    // A window looks the same, pixel for pixel, on a dark desktop as on the default one.
    void windowsLookTheSameOnEveryDesktop_data() { windows(); }
    void windowsLookTheSameOnEveryDesktop()
    {
        QFETCH(ProgramWindow, window);
        QFETCH(bool, darkFirst);
        QImage onDefault;
        {
            AnyWindow w(window);
            onDefault = w.widget->grab().toImage();
        }
        if (darkFirst)
            QApplication::setPalette(darkDesktop());
        AnyWindow w(window);
        if (!darkFirst)
            QApplication::setPalette(darkDesktop());
        QCOMPARE(w.widget->grab().toImage(), onDefault);
    }

    // The check: light text on a light background is found.
    void faintTextIsFound()
    {
        AnyWindow w(ProgramWindow::Sdram);
        auto* label = w.widget->findChild<QLabel*>(QStringLiteral("lblBytes"));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(240, 240, 240));
        label->setPalette(p);
        const QStringList faint = textBelowContrast(w.widget, 4.5);
        QCOMPARE(faint.size(), 2); // in the active and the inactive palette
        QVERIFY(faint[0].startsWith(QLatin1String("lblBytes: text #f0f0f0")));
    }

    void contrastRatios_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same") << QColor(212, 208, 200) << QColor(212, 208, 200) << 1.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("mid grey on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    }
    void contrastRatios()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY(qAbs(contrastRatio(a, b) - ratio) < 0.01);
    }
};

QTEST_MAIN(TestDesktopPalette)
#include "tst_desktop_palette.moc"
