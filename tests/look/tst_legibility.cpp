#include "look_checks.h"
#include "program_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <memory>

namespace {

// Placed narrower than their caption on purpose: only the box shows, and each one's
// accessible name says what the caption would ("LED Test Pass").
const QStringList kVerdictBoxes = {QStringLiteral("chkLED[0]"),    QStringLiteral("chkLED[1]"),
                                   QStringLiteral("chkButton[0]"), QStringLiteral("chkButton[1]"),
                                   QStringLiteral("chkDIP[0]"),    QStringLiteral("chkDIP[1]"),
                                   QStringLiteral("chk7Seg[0]"),   QStringLiteral("chk7Seg[1]"),
                                   QStringLiteral("chkSerial[0]"), QStringLiteral("chkSerial[1]")};

void setCaption(QWidget* control, const QString& caption)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(caption);
    else
        qFatal("%s has no caption", qPrintable(control->objectName()));
}

// Colours further apart than anti-aliasing rounds.
bool differs(QRgb a, QRgb b, int tolerance = 8)
{
    return qAbs(qRed(a) - qRed(b)) > tolerance || qAbs(qGreen(a) - qGreen(b)) > tolerance ||
           qAbs(qBlue(a) - qBlue(b)) > tolerance;
}

// The pixels where two pictures of one size differ by more than the rasteriser's rounding
// between an edge and its mirror image.
QStringList differences(const QImage& a, const QImage& b)
{
    QStringList where;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (differs(a.pixel(x, y), b.pixel(x, y), 40))
                where << QStringLiteral("(%1,%2)").arg(x).arg(y);
        }
    }
    return where;
}

} // namespace

class TestLegibility : public QObject
{
    Q_OBJECT

private slots:
    // Every caption a window shows, at design time and each one its code sets, fits its
    // control's box in the control's font.
    void everyCaptionFits_data()
    {
        QTest::addColumn<ProgramWindow>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::newRow("panel as loaded") << ProgramWindow::Panel << QString() << QString();
        QTest::newRow("panel without a board")
            << ProgramWindow::PanelWithoutBoard << QString() << QString();
        QTest::newRow("Korvel window") << ProgramWindow::Korvel << QString() << QString();
        QTest::newRow("SDRAM window") << ProgramWindow::Sdram << QString() << QString();
        const auto shown = [](const char* control, const char* caption) {
            QTest::addRow("%s \"%s\"", control, caption)
                << ProgramWindow::Panel << QString::fromLatin1(control)
                << QString::fromLatin1(caption);
        };
        shown("btnLED", "Turn LED On");
        shown("btnLED", "Turn LED Off");
        shown("btnLED", "Button Disabled");
        shown("lblBtnTest", "Press User Button");
        shown("lblBtnTest", "Release Button");
        shown("lblDIPTest", "Set all switches ON");
        shown("lblDIPTest", "Set all switches OFF");
        shown("lblSerialStatus", "Testing @ 9600");
        shown("lblSerialStatus", "Testing @ 28800");
        shown("lblSerialStatus", "Testing @ 115200");
        shown("lblSerialStatus", "Test Complete");
        shown("lblSerialStatus", "label Serial Status");
    }
    void everyCaptionFits()
    {
        QFETCH(ProgramWindow, window);
        QFETCH(QString, control);
        QFETCH(QString, caption);
        ShownWindow w(window);
        if (!control.isEmpty()) {
            QWidget* c = w.widget->findChild<QWidget*>(control);
            QVERIFY(c);
            setCaption(c, caption);
        }
        const QStringList cut = captionsThatDoNotFit(w.widget, kVerdictBoxes);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // The check itself: a caption wider than its box, or wrapped below its bottom, is found.
    void aCaptionCutOffIsFound_data()
    {
        QTest::addColumn<bool>("wraps");
        QTest::newRow("one line, cut at the edge") << false;
        QTest::newRow("wrapped below the bottom") << true;
    }
    void aCaptionCutOffIsFound()
    {
        QFETCH(bool, wraps);
        PanelRig rig;
        MainPanel& p = rig.load();
        named<formkit::Label>(p, "lblSerialStatus")->setWordWrap(wraps);
        named<formkit::Label>(p, "lblSerialStatus")
            ->resize(named<formkit::Label>(p, "lblSerialStatus")->width(), wraps ? 14 : 30);
        named<formkit::Label>(p, "lblSerialStatus")->setText(QStringLiteral("Testing @ 115200"));
        const QStringList cut = captionsThatDoNotFit(&p, kVerdictBoxes);
        QCOMPARE(cut.size(), 1);
        QVERIFY(cut[0].startsWith(QLatin1String("lblSerialStatus 'Testing @ 115200'")));
    }

    // The status shows the whole speed while the loopback test runs at it, wrapped onto the
    // label's second line.
    void serialStatusShowsTheWholeSpeed_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("caption");
        QTest::newRow("9600") << "rad9600"
                              << "Testing @ 9600";
        QTest::newRow("28800") << "rad28800"
                               << "Testing @ 28800";
        QTest::newRow("115200") << "rad115200"
                                << "Testing @ 115200";
    }
    void serialStatusShowsTheWholeSpeed()
    {
        QFETCH(QString, option);
        QFETCH(QString, caption);
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.click(option);
        QString shown;
        QStringList cut{QStringLiteral("never looked")};
        rig.time.after(0.5, [&] {
            shown = named<formkit::Label>(p, "lblSerialStatus")->text();
            cut = captionsThatDoNotFit(named<formkit::Frame>(p, "frmSerialPort"));
        });
        rig.click(QStringLiteral("btnSerial"));
        QCOMPARE(shown, caption);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        QVERIFY(named<formkit::Label>(p, "lblSerialStatus")->wordWrap());
    }

    // A verdict box keeps its place and draws its style's whole box, tick and all: pixel for
    // pixel the box of an ordinary check box in the same frame.
    void verdictBoxDrawsTheWholeCheckMark_data()
    {
        QTest::addColumn<QString>("box");
        for (const QString& name : kVerdictBoxes)
            QTest::newRow(qPrintable(name)) << name;
    }
    void verdictBoxDrawsTheWholeCheckMark()
    {
        QFETCH(QString, box);
        PanelRig rig;
        MainPanel& p = rig.load();
        auto* verdict = named<formkit::Frame>(p, "frmTestStatus")->findChild<QCheckBox*>(box);
        QVERIFY(verdict);
        const QPoint placed = verdict->pos();

        QCheckBox reference(named<formkit::Frame>(p, "frmTestStatus"));
        reference.setGeometry(330, 40, 40, 20);
        reference.show();
        QStyleOptionButton option;
        option.initFrom(&reference);
        const QRect referenceBox =
            reference.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &reference);
        option.initFrom(verdict);
        const QRect verdictBox =
            verdict->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, verdict);
        QVERIFY(verdict->rect().contains(verdictBox));

        for (const bool checked : {true, false}) {
            reference.setChecked(checked);
            verdict->setChecked(checked);
            const QImage expected = reference.grab(referenceBox).toImage();
            const QImage drawn = verdict->grab(verdictBox).toImage();
            QCOMPARE(drawn, expected);
        }
        // The tick is what tells the two apart: the pictures above compared something.
        reference.setChecked(true);
        const QImage ticked = reference.grab(referenceBox).toImage();
        reference.setChecked(false);
        QVERIFY(ticked != reference.grab(referenceBox).toImage());
        QCOMPARE(verdict->pos(), placed);
    }

    // A frame is drawn as a classic frame: the border's top line through the middle of the
    // caption's line, above every control the layout puts in the frame; the caption and the
    // strip beside it on the window's own background.
    void framesAreDrawnClassically_data()
    {
        QTest::addColumn<QString>("frame");
        for (const char* name : {"frmUserLED", "frmUserButton", "frmDIPSwitch", "frm7Segment",
                                 "frmSerialPort", "frmTestStatus"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void framesAreDrawnClassically()
    {
        QFETCH(QString, frame);
        PanelRig rig;
        MainPanel& p = rig.load();
        // The prompts show, as during a run, over the top of their frames.
        named<formkit::Label>(p, "lblBtnTest")->show();
        named<formkit::Label>(p, "lblDIPTest")->show();
        auto* f = p.findChild<formkit::Frame*>(frame);
        QVERIFY(f);
        const QImage window = p.grab().toImage();
        const QImage picture = window.copy(QRect(f->pos(), f->size()));
        const QRgb background = p.palette().color(QPalette::Window).rgb();
        const QRgb shadow = f->palette().color(QPalette::Dark).rgb();
        const QRect caption = f->captionRect();

        // The top line, found by looking down the frame's middle column.
        const int x = caption.right() + (f->width() - caption.right()) / 2;
        int line = -1;
        for (int y = 0; y < picture.height() && line < 0; ++y) {
            if (picture.pixel(x, y) == shadow)
                line = y;
        }
        QCOMPARE(line, f->borderTop());
        const int middle = (caption.top() + caption.bottom()) / 2;
        QVERIFY2(qAbs(line - middle) <= 1,
                 qPrintable(QStringLiteral("line %1, caption middle %2").arg(line).arg(middle)));
        // Nothing the layout places in the frame reaches up to its border.
        for (const QWidget* child : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(child->y() > line + 1, qPrintable(child->objectName()));

        // Above the line, beside the caption and around it, only the window's background.
        for (int y = 0; y < line; ++y) {
            for (int px = caption.right() + 3; px < f->width() - 1; ++px)
                QCOMPARE(picture.pixel(px, y), background);
            QCOMPARE(picture.pixel(caption.left() - 1, y), background);
        }
        // The caption's own text is drawn there too.
        bool text = false;
        for (int y = caption.top(); y <= caption.bottom() && !text; ++y) {
            for (int px = caption.left(); px <= caption.right() && !text; ++px)
                text = differs(picture.pixel(px, y), background);
        }
        QVERIFY(text);
    }

    // A lamp or LED circle is drawn whole: its outline is as far from every side of its box
    // as from the opposite side, so no side is cut off.
    void circlesAreDrawnWhole_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("solid");
        QTest::newRow("LED lit") << "shpLED" << true;
        QTest::newRow("LED dark") << "shpLED" << false;
        QTest::newRow("serial lamp filled") << "shpSerialStatus" << true;
        QTest::newRow("serial lamp hollow") << "shpSerialStatus" << false;
    }
    void circlesAreDrawnWhole()
    {
        QFETCH(QString, shape);
        QFETCH(bool, solid);
        PanelRig rig;
        MainPanel& p = rig.load();
        auto* s = p.findChild<formkit::Shape*>(shape);
        QVERIFY(s);
        s->setFillStyle(solid ? formkit::FillStyle::Solid : formkit::FillStyle::Transparent);
        const QImage picture = s->grab().toImage();
        for (const QImage& mirror :
             {picture.mirrored(true, false), picture.mirrored(false, true)}) {
            const QStringList unlike = differences(mirror, picture);
            QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(QLatin1Char(' '))));
        }
        // And the outline is drawn whole on each of the four sides: the outermost row or
        // column of the circle's square holds a pixel of the border's own colour, not one
        // faded by a cut through the outline's middle.
        const QColor border = formkit::toQColor(s->borderColor());
        const int d = std::min(picture.width(), picture.height());
        const QRect square((picture.width() - d) / 2, (picture.height() - d) / 2, d, d);
        const auto darkest = [&](QPoint from, QPoint step) {
            int best = 255;
            for (QPoint at = from; square.contains(at); at += step) {
                const QColor c = picture.pixelColor(at);
                best = std::min(
                    best, std::max({qAbs(c.red() - border.red()), qAbs(c.green() - border.green()),
                                    qAbs(c.blue() - border.blue())}));
            }
            return best;
        };
        QVERIFY(darkest(square.topLeft(), {1, 0}) < 80);
        QVERIFY(darkest(square.bottomLeft(), {1, 0}) < 80);
        QVERIFY(darkest(square.topLeft(), {0, 1}) < 80);
        QVERIFY(darkest(square.topRight(), {0, 1}) < 80);
    }
};

QTEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
