/*
 * Checks formkit's building blocks against fixed numbers: unit and colour conversion, the classic
 * palette and fonts, frames, lines, shapes and labels, and the guard that runs event handlers. The
 * tests build real widgets without showing them, then read back geometry, palette, grabbed pixels
 * or the accessibility interface. Rows from a slot ending in _data feed the slot of the same name.
 * The application palette is the state the tests share, so one that changes it puts it back before
 * comparing. The guard's tests collect reported errors in a local list or counter and raise
 * failures inside slots that a check box calls.
 */
#include "kits/formkit/controls.h"
#include "kits/formkit/handler_guard.h"
#include "kits/formkit/units.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <stdexcept>

using namespace formkit;

class TestFormkit : public QObject
{
    Q_OBJECT

private slots:
    void twipsAreFifteenToAPixelAt96Dpi()
    {
        // An inch has 1440 twips, so 96 dots per inch gives 15 twips to a pixel. The position
        // divides evenly (240 / 15 = 16, 2520 / 15 = 168), while the size must round to nearest:
        // 3012 / 15 = 200.8 becomes 201 and 1932 / 15 = 128.8 becomes 129. Truncating would lose a
        // pixel each way.
        QCOMPARE(twipsToPixels(240, 2520, 3012, 1932), QRect(16, 168, 201, 129));
    }

    void colours_data()
    {
        QTest::addColumn<quint32>("ole");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red") << rgb(255, 0, 0) << QColor(255, 0, 0);
        // Red sits in the lowest byte and blue in the third: 0x00C08040 splits into blue C0, green
        // 80 and red 40. Pure red alone would not show whether green and blue land in their
        // places.
        QTest::newRow("bgr order") << quint32(0x00C08040) << QColor(0x40, 0x80, 0xC0);
        QTest::newRow("tooltip background") << SystemColor::InfoBackground << QColor(255, 255, 225);
        QTest::newRow("window text") << SystemColor::WindowText << QColor(0, 0, 0);
        QTest::newRow("inactive border") << SystemColor::InactiveBorder << QColor(212, 208, 200);
        QTest::newRow("button face") << SystemColor::ButtonFace << QColor(212, 208, 200);
        QTest::newRow("highlighted text") << SystemColor::HighlightText << QColor(255, 255, 255);
    }
    // System colours come from the fixed table whatever the desktop's palette says.
    void colours()
    {
        QFETCH(quint32, ole);
        QFETCH(QColor, expected);
        QCOMPARE(toQColor(ole), expected);
        // The same value is converted again under a dark palette. The result is kept and the
        // desktop's palette restored before the comparison, because a failing QCOMPARE returns
        // from the slot at once and would leave the dark palette to the tests that follow.
        const QPalette desktop = QApplication::palette();
        QApplication::setPalette(QPalette(QColor(40, 40, 40), QColor(20, 20, 20)));
        const QColor onADarkDesktop = toQColor(ole);
        QApplication::setPalette(desktop);
        QCOMPARE(onADarkDesktop, expected);
    }

    // The classic palette sets every role of every group, so nothing of a desktop's shows
    // through; its roles are the table's colours.
    void classicPaletteSetsEveryRole()
    {
        const QPalette p = classicPalette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            // NoRole lies inside the enum's range but stands for the absence of a role, so there
            // is no brush to ask for.
            if (role == QPalette::NoRole)
                continue;
            // isBrushSet asks whether the palette itself sets the role. Comparing colours would
            // miss an unset role whose inherited colour happens to match.
            QVERIFY2(p.isBrushSet(QPalette::Active, QPalette::ColorRole(role)),
                     qPrintable(QString::number(role)));
        }
        QCOMPARE(p.color(QPalette::Active, QPalette::WindowText),
                 toQColor(SystemColor::WindowText));
        QCOMPARE(p.color(QPalette::Active, QPalette::Base), toQColor(SystemColor::Window));
        QCOMPARE(p.color(QPalette::Active, QPalette::Button), toQColor(SystemColor::ButtonFace));
        QCOMPARE(p.color(QPalette::Disabled, QPalette::WindowText),
                 toQColor(SystemColor::GrayText));
        QCOMPARE(p.color(QPalette::Active, QPalette::ToolTipBase),
                 toQColor(SystemColor::InfoBackground));

        QWidget window;
        useClassicColours(&window);
        // The label gets no colours of its own, so it must take them from its window. The dark
        // application palette set afterwards must not reach it.
        QLabel label(&window);
        QApplication::setPalette(QPalette(QColor(40, 40, 40), QColor(20, 20, 20)));
        const QColor text = label.palette().color(QPalette::WindowText);
        QApplication::setPalette(QPalette());
        QCOMPARE(text, toQColor(SystemColor::WindowText));
    }

    void fontsLeadWithAnInstalledFaceAndShowWhatTheWholeListWould_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("bold");
        for (const char* face : {"MS Sans Serif", "Arial", "Arial Black", "Courier New"}) {
            QTest::newRow(face) << QString::fromLatin1(face) << false;
            QTest::addRow("%s bold", face) << QString::fromLatin1(face) << true;
        }
        // One face that is surely installed: it keeps the lead.
        const QString installed = QFontDatabase::families().value(0);
        // value(0) yields an empty string when no family is installed, and the row is then left
        // out.
        if (!installed.isEmpty())
            QTest::newRow("an installed face") << installed << false;
    }
    void fontsLeadWithAnInstalledFaceAndShowWhatTheWholeListWould()
    {
        QFETCH(QString, face);
        QFETCH(bool, bold);
        const QFont font = makeFont(face, 7.8, bold);
        const QStringList faces = font.families();
        // The design's face must stay in the list even when another face leads it. The indexOf
        // further down relies on this: a missing face would give -1 there, but the slot has
        // already returned.
        QVERIFY(faces.contains(face));
        const QStringList installed = QFontDatabase::families();
        const bool anyInstalled = std::any_of(faces.begin(), faces.end(), [&](const QString& f) {
            return installed.contains(f, Qt::CaseInsensitive);
        });
        // With none of the faces installed there is no right leader, so the order is left
        // unchecked.
        if (anyInstalled)
            QVERIFY2(installed.contains(faces.first(), Qt::CaseInsensitive),
                     qPrintable(faces.first()));
        // Among several installed faces the requested one has priority, so a substitute may lead
        // only when the face itself is absent.
        if (installed.contains(face))
            QCOMPARE(faces.first(), face);

        // The same face is shown as when the design's face led the list.
        QFont designOrder = font;
        QStringList designFaces = faces;
        designFaces.move(designFaces.indexOf(face), 0);
        designOrder.setFamilies(designFaces);
        // QFontInfo reports the font the system really picked, not the one asked for, so equal
        // families mean that reordering the list did not change what is shown.
        QCOMPARE(QFontInfo(font).family(), QFontInfo(designOrder).family());
        QCOMPARE(QFontInfo(font).bold(), bold);
        QCOMPARE(font.pointSizeF(), 7.8);
    }

    // A frame is drawn as a classic frame: its top line through the middle of its caption's
    // line, the caption on the frame's background, the controls where they were placed.
    void frameDrawsItsBorderThroughTheCaptionLine()
    {
        QWidget window;
        useClassicColours(&window);
        window.resize(200, 120);
        Frame frame(QStringLiteral("User LED Test"), &window);
        frame.setGeometry(10, 10, 160, 100);
        QLabel inside(QStringLiteral("x"), &frame);
        inside.setGeometry(16, 16, 20, 12);
        const QRect caption = frame.captionRect();
        QCOMPARE(caption.topLeft(), QPoint(8, 0));
        QVERIFY(caption.width() >= frame.fontMetrics().horizontalAdvance(frame.title()));
        // The border is two pixels thick, a shadow line with a light one below it, so it starts
        // one pixel above the middle: a caption 16 high would put shadow at 7 and light at 8.
        QCOMPARE(frame.borderTop(), caption.height() / 2 - 1);
        // The frame must not shift its children to make room for the caption.
        QCOMPARE(inside.geometry(), QRect(16, 16, 20, 12));

        const QImage picture = frame.grab().toImage();
        const QRgb face = toQColor(SystemColor::ButtonFace).rgb();
        const QRgb shadow = toQColor(SystemColor::ButtonShadow).rgb();
        const QRgb light = toQColor(SystemColor::ButtonHighlight).rgb();
        const int top = frame.borderTop();
        // Far enough right of the caption to be past the gap in the top line, yet short of the
        // frame's right edge.
        const int x = caption.right() + 20;
        QCOMPARE(picture.pixel(x, top), shadow);
        QCOMPARE(picture.pixel(x, top + 1), light);
        // Shadow comes before light on each side, going right or down. For this 160 by 100 frame
        // that is columns 0 and 1, columns 158 and 159, and rows 98 and 99. Sampling at 50 keeps
        // clear of the corners.
        QCOMPARE(picture.pixel(0, 50), shadow);
        QCOMPARE(picture.pixel(1, 50), light);
        QCOMPARE(picture.pixel(frame.width() - 2, 50), shadow);
        QCOMPARE(picture.pixel(frame.width() - 1, 50), light);
        QCOMPARE(picture.pixel(50, frame.height() - 2), shadow);
        QCOMPARE(picture.pixel(50, frame.height() - 1), light);
        for (int y = 0; y < top; ++y)
            QCOMPARE(picture.pixel(x, y), face);
        // The line stops short of the caption, which sits on the frame's own background.
        QCOMPARE(picture.pixel(caption.left() - 1, top), face);
        // The gap reaches at least one pixel beyond the caption on both sides. With the caption
        // starting at x = 8, pixel 7 is still background and pixel 5 is line again.
        QCOMPARE(picture.pixel(caption.right() + 1, top), face);
        QCOMPARE(picture.pixel(caption.left() - 3, top), shadow);
    }

    void checkBoxGrowsToItsWholeBoxFromItsPlace()
    {
        QWidget window;
        QCheckBox box(QStringLiteral("Check1"), &window);
        box.setGeometry(184, 40, 9, 13);
        showWholeIndicator(&box);
        const int w = box.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box);
        const int h = box.style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &box);
        // Width and height grow separately, each to the larger of its own size and the style's
        // indicator. The expected values are asked of the style because they differ between
        // styles.
        QCOMPARE(box.geometry(), QRect(184, 40, std::max(9, w), std::max(13, h)));
        // A box with room to spare keeps its size: the call enlarges but does not shrink.
        box.setGeometry(0, 0, 80, 20);
        showWholeIndicator(&box);
        QCOMPARE(box.geometry(), QRect(0, 0, 80, 20));
    }

    // A shape's and a line's state are worded for assistive technology as they change.
    void describersFollowTheirControl()
    {
        QWidget parent;
        Shape lamp(Shape::Kind::Circle, &parent);
        lamp.setFillStyle(FillStyle::Transparent);
        lamp.setDescriber([](const Shape& s) {
            return s.isSolid() ? QStringLiteral("lit") : QStringLiteral("dark");
        });
        // Setting the describer words the current state at once, without waiting for a change.
        QCOMPARE(lamp.accessibleDescription(), QStringLiteral("dark"));
        lamp.setFillStyle(FillStyle::Solid);
        QCOMPARE(lamp.accessibleDescription(), QStringLiteral("lit"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&lamp);
        QCOMPARE(iface->role(), QAccessible::Graphic);
        // The wording is also given as the value, so a reader that ignores descriptions still gets
        // the state.
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("lit"));

        Line segment(0, 0, 300, 0, &parent);
        segment.setDescriber([](const Line& l) {
            return l.borderWidth() > 1 ? QStringLiteral("lit") : QStringLiteral("dark");
        });
        QCOMPARE(segment.accessibleDescription(), QStringLiteral("dark"));
        segment.setBorderWidth(3);
        QCOMPARE(segment.accessibleDescription(), QStringLiteral("lit"));
    }

    // A label reads as its caption; one with a name of its own reads as that, its caption
    // its value, so an empty status line still says what it is.
    void labelsReadAsCaptionOrName()
    {
        Label plain(QStringLiteral("LED Test"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&plain);
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("LED Test"));
        QCOMPARE(iface->text(QAccessible::Value), QString());

        // Braces are needed here: with QString() in their place the line would declare a function
        // instead of a label.
        Label status(QString{});
        status.setAccessibleName(QStringLiteral("Serial test status"));
        iface = QAccessible::queryAccessibleInterface(&status);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Serial test status"));
        QCOMPARE(iface->text(QAccessible::Value), QString());
        status.setText(QStringLiteral("Testing @ 9600"));
        // The interface fetched before the text changed must give the new caption, so the value is
        // read from the label on request.
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Testing @ 9600"));
    }

    void frameBackColorIsAPropertyByName()
    {
        Frame frame(QStringLiteral("User LED Test"));
        QObject* generic = &frame;
        // setProperty returns true only for a property declared in the class. A misspelt or
        // undeclared name would merely create a dynamic property and return false, which this
        // check catches.
        QVERIFY(generic->setProperty("BackColor",
                                     QVariant::fromValue<quint32>(SystemColor::InfoBackground)));
        QCOMPARE(frame.backColor(), SystemColor::InfoBackground);
        QCOMPARE(frame.palette().color(QPalette::Window), toQColor(SystemColor::InfoBackground));
        QCOMPARE(generic->property("BackColor").value<quint32>(), SystemColor::InfoBackground);
    }

    void lineCoversItsEndsAndKeepsThemAcrossWidths()
    {
        QWidget parent;
        // The ends are given in twips: 480, 600 and 840 become pixels 32, 40 and 56.
        Line line(480, 600, 840, 600, &parent);
        QCOMPARE(line.from(), QPoint(32, 40));
        QCOMPARE(line.to(), QPoint(56, 40));
        line.setBorderWidth(3);
        QVERIFY(line.geometry().contains(QPoint(32, 40)));
        // A width of 3 centred on y = 40 covers rows 39 to 41, so the widget has to grow around
        // the line while from() still gives the original end.
        QVERIFY(line.geometry().contains(QPoint(56, 41)));
        QCOMPARE(line.from(), QPoint(32, 40));
    }

    void groupMembersAreNamedWithTheirIndex()
    {
        QWidget w;
        nameControl(&w, QStringLiteral("chkLED"), 1);
        QCOMPARE(w.objectName(), QStringLiteral("chkLED[1]"));
        // Without an index the name is used bare, and it replaces the earlier one.
        nameControl(&w, QStringLiteral("btnLED"));
        QCOMPARE(w.objectName(), QStringLiteral("btnLED"));
    }

    void guardReportsComponentErrorsAndSwallowsAbandoned()
    {
        QList<ComponentError> fatal;
        HandlerGuard guard([&](const ComponentError& e) { fatal << e; });
        // The failed result unwinds out of the handler, and the guard hands its code and
        // description on unchanged.
        guard.run([] { checkOrUnwind(CallResult::failure(-5, "gone")); });
        QCOMPARE(fatal.size(), 1);
        QCOMPARE(fatal[0].code, -5);
        QCOMPARE(fatal[0].description, QStringLiteral("gone"));
        guard.run([] { throw Abandoned{}; });
        guard.run([] { checkOrUnwind(CallResult::success()); });
        // Still one entry: neither the abandoned handler nor the successful call was reported.
        QCOMPARE(fatal.size(), 1);
    }

    void guardReportsAnExceptionOfAnyTypeAsFatal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("standard") << 0 << QStringLiteral("bad index");
        QTest::newRow("int") << 1 << QStringLiteral("An unknown error occurred.");
        QTest::newRow("own type") << 2 << QStringLiteral("An unknown error occurred.");
    }
    void guardReportsAnExceptionOfAnyTypeAsFatal()
    {
        QFETCH(int, kind);
        QFETCH(QString, description);
        // It has no std::exception base, so there is no what() to take a description from.
        struct NotAStandardException
        {};
        QList<ComponentError> fatal;
        HandlerGuard guard([&](const ComponentError& e) { fatal << e; });
        QCheckBox box;
        bool later = false;
        QObject::connect(&box, &QCheckBox::toggled, [&] {
            guard.run([&] {
                if (kind == 0)
                    throw std::out_of_range("bad index");
                if (kind == 1)
                    throw 42;
                throw NotAStandardException{};
            });
        });
        // Slots run in the order they were connected, so this one is reached only if nothing
        // escaped from the guarded slot before it.
        QObject::connect(&box, &QCheckBox::toggled, [&] { later = true; });
        box.setChecked(true);
        QCOMPARE(fatal.size(), 1);
        // These exceptions carry no component code, so -1 stands in for one.
        QCOMPARE(fatal[0].code, -1);
        QCOMPARE(fatal[0].description, description);
        QVERIFY(later);
    }

    void guardedSlotReceivesSignalArgumentsAndLaterSlotsStillRun()
    {
        QCheckBox box;
        QList<bool> seen;
        int fatal = 0;
        HandlerGuard guard([&](const ComponentError&) { ++fatal; });
        QObject::connect(&box, &QCheckBox::toggled, [&](bool on) {
            guard.run([&] {
                // Recorded ahead of the failure, since nothing after checkOrUnwind runs once it
                // unwinds. The signal's argument reaches the guarded body by capture.
                seen << on;
                checkOrUnwind(CallResult::failure(1, "x"));
            });
        });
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
        // The same code as unsigned 32-bit hexadecimal: -2147023727 + 4294967296 = 2147943569,
        // which is 0x80070491.
        QVERIFY(text.contains(QStringLiteral("0x80070491")));
        QVERIFY(text.contains(QStringLiteral("The board was removed.")));
    }
};

// Supplies main with the application object that widgets, fonts and palettes need before the first
// test runs.
QTEST_MAIN(TestFormkit)
#include "tst_formkit.moc"
