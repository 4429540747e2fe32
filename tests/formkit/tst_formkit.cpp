#include "formkit/controls.h"
#include "formkit/handler_guard.h"
#include "formkit/units.h"

#include <QCheckBox>
#include <QtTest>

using namespace formkit;

class TestFormkit : public QObject
{
    Q_OBJECT

private slots:
    void twipsAreFifteenToAPixelAt96Dpi()
    {
        QCOMPARE(twipsToPixels(240, 2520, 3012, 1932), QRect(16, 168, 201, 129));
    }

    void colours_data()
    {
        QTest::addColumn<quint32>("ole");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red") << rgb(255, 0, 0) << QColor(255, 0, 0);
        QTest::newRow("bgr order") << quint32(0x00C08040) << QColor(0x40, 0x80, 0xC0);
        QTest::newRow("tooltip background")
            << SystemColor::InfoBackground
            << QGuiApplication::palette().color(QPalette::ToolTipBase);
        QTest::newRow("window text")
            << SystemColor::WindowText << QGuiApplication::palette().color(QPalette::WindowText);
        QTest::newRow("inactive border") << SystemColor::InactiveBorder << QColor(212, 208, 200);
    }
    void colours()
    {
        QFETCH(quint32, ole);
        QFETCH(QColor, expected);
        QCOMPARE(toQColor(ole), expected);
    }

    void frameBackColorIsAPropertyByName()
    {
        Frame frame(QStringLiteral("User LED Test"));
        QObject* generic = &frame;
        QVERIFY(generic->setProperty("BackColor",
                                     QVariant::fromValue<quint32>(SystemColor::InfoBackground)));
        QCOMPARE(frame.backColor(), SystemColor::InfoBackground);
        QCOMPARE(frame.palette().color(QPalette::Window), toQColor(SystemColor::InfoBackground));
        QCOMPARE(generic->property("BackColor").value<quint32>(), SystemColor::InfoBackground);
    }

    void lineCoversItsEndsAndKeepsThemAcrossWidths()
    {
        QWidget parent;
        Line line(480, 600, 840, 600, &parent);
        QCOMPARE(line.from(), QPoint(32, 40));
        QCOMPARE(line.to(), QPoint(56, 40));
        line.setBorderWidth(3);
        QVERIFY(line.geometry().contains(QPoint(32, 40)));
        QVERIFY(line.geometry().contains(QPoint(56, 41)));
        QCOMPARE(line.from(), QPoint(32, 40));
    }

    void groupMembersAreNamedWithTheirIndex()
    {
        QWidget w;
        nameControl(&w, QStringLiteral("chkLED"), 1);
        QCOMPARE(w.objectName(), QStringLiteral("chkLED[1]"));
        nameControl(&w, QStringLiteral("btnLED"));
        QCOMPARE(w.objectName(), QStringLiteral("btnLED"));
    }

    void guardReportsComponentErrorsAndSwallowsAbandoned()
    {
        QList<ComponentError> fatal;
        HandlerGuard guard([&](const ComponentError& e) { fatal << e; });
        guard.run([] { check(CallResult::failure(-5, "gone")); });
        QCOMPARE(fatal.size(), 1);
        QCOMPARE(fatal[0].code, -5);
        QCOMPARE(fatal[0].description, QStringLiteral("gone"));
        guard.run([] { throw Abandoned{}; });
        guard.run([] { check(CallResult::success()); });
        QCOMPARE(fatal.size(), 1);
    }

    void guardedSlotReceivesSignalArgumentsAndLaterSlotsStillRun()
    {
        QCheckBox box;
        QList<bool> seen;
        int fatal = 0;
        HandlerGuard guard([&](const ComponentError&) { ++fatal; });
        QObject::connect(&box, &QCheckBox::toggled, guard.wrap([&](bool on) {
            seen << on;
            check(CallResult::failure(1, "x"));
        }));
        bool later = false;
        QObject::connect(&box, &QCheckBox::toggled, [&] { later = true; });
        box.setChecked(true);
        QCOMPARE(seen, QList<bool>{true});
        QCOMPARE(fatal, 1);
        QVERIFY(later);
    }

    void fatalTextCarriesCodeAndDescription()
    {
        const QString text =
            fatalErrorText({-2147023727, QStringLiteral("The board was removed.")});
        QVERIFY(text.contains(QStringLiteral("-2147023727")));
        QVERIFY(text.contains(QStringLiteral("0x80070491")));
        QVERIFY(text.contains(QStringLiteral("The board was removed.")));
    }
};

QTEST_MAIN(TestFormkit)
#include "tst_formkit.moc"
