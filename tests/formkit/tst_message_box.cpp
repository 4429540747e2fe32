/*
 * Checks the message presenter by driving real dialogs. Its calls block until the dialog is
 * closed, so each test queues a zero timer before making the call; the timer fires in the event
 * loop that runs during the call, finds the active modal widget, records what it sees and closes
 * it. The recorded values sit in locals captured by reference and are mostly compared once the
 * call has returned. The tests cover typed, cancelled and button answers, where a box stands,
 * which windows it blocks, how boxes over one window queue, and what a confirmation takes as its
 * default.
 */
#include "kits/formkit/message_presenter.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

// A top-level window with one button that counts its clicks.
struct CountingWindow
{
    // The click handler captures this, so the struct has to stay at the address where it was
    // built. The constructor returns only after waiting for the window to be exposed, since
    // click() needs a native window that can take input.
    explicit CountingWindow(const QString& title)
    {
        window.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Press"), &window);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // A click through the window system, which a modal box blocks where it applies.
    void click() const
    {
        // Sent to the QWindow rather than to the button: a click sent straight to a widget would
        // skip the modality check and count even under a box. The position is therefore mapped
        // from the button's coordinates to the window's.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
    }

    // Owns the layout and the button as its children, so the raw button pointer is valid for as
    // long as this member lives and is not deleted separately.
    QWidget window;
    QPushButton* button = nullptr;
    int clicks = 0;
};

// Once a message box is up, hands it to answer (which closes it).
void whenBoxShows(const std::function<void(QMessageBox*)>& answer)
{
    // Queue this before the blocking call, as nothing after that call runs until the box is
    // closed. A try that finds no message box active queues another, with its own copy of answer,
    // so the wait also outlasts a box that comes up late.
    QTimer::singleShot(0, [answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            answer(box);
        else
            whenBoxShows(answer);
    });
}

// The texts of the message boxes on the screen.
QStringList boxesShown()
{
    // Hidden boxes are left out, so one that was closed but still exists as an object does not
    // count.
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            texts << box->text();
    }
    // The order of topLevelWidgets() is not fixed; sorting lets the tests compare with a plain
    // list.
    texts.sort();
    return texts;
}

} // namespace

// Each private slot is run as a test of its own. QVERIFY and QCOMPARE only return from the
// function they stand in, so inside a lambda a failure is recorded but the test around it goes on;
// that is why most results are carried out of the lambdas and checked at the end.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // A line typed as a barcode scanner types it, keys and then Enter, is the answer.
    void aQuestionTakesAScannersLineAndEnter()
    {
        CountingWindow w(QStringLiteral("Panel"));
        formkit::MessageBoxPresenter presenter;
        QString label;
        // Retries until the input dialog is up. It refers to itself and to label by reference,
        // which holds because ask() does not return, and the locals do not go away, before the
        // dialog is closed.
        std::function<void()> scan = [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(0, scan);
                return;
            }
            // Read before Enter is sent, since that key closes the dialog.
            label = box->labelText();
            auto* line = box->findChild<QLineEdit*>();
            QVERIFY(line);
            QTest::keyClicks(line, QStringLiteral("VB-000042"));
            QTest::keyClick(line, Qt::Key_Return);
        };
        QTimer::singleShot(0, scan);
        // The empty list of choices is what makes the question a text field in a QInputDialog;
        // with choices, as in the third test, it is a QMessageBox with buttons.
        const std::optional<QString> answer =
            presenter.ask(&w.window, QStringLiteral("VelmoraTestApp"),
                          QStringLiteral("Scan or type the board's serial:"), {});
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("VB-000042")));
        QCOMPARE(label, QStringLiteral("Scan or type the board's serial:"));
    }

    void aQuestionClosedUnansweredHasNoAnswer()
    {
        CountingWindow w(QStringLiteral("Panel"));
        formkit::MessageBoxPresenter presenter;
        // Escape rejects the dialog. The result has to be an optional without a value, which a
        // caller can tell apart from an empty text that was accepted.
        std::function<void()> close = [&] {
            if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTimer::singleShot(0, close);
        };
        QTimer::singleShot(0, close);
        QCOMPARE(
            presenter.ask(&w.window, QStringLiteral("VelmoraTestApp"), QStringLiteral("?"), {}),
            std::optional<QString>());
    }

    void aQuestionWithChoicesIsAnsweredByAButton()
    {
        CountingWindow w(QStringLiteral("Panel"));
        formkit::MessageBoxPresenter presenter;
        // The button is found by its text, the same text ask() has to return as the answer.
        whenBoxShows([](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QLatin1String("Dark"))
                    button->click();
            }
        });
        QCOMPARE(presenter.ask(&w.window, QStringLiteral("VelmoraTestApp"),
                               QStringLiteral("Is the board's LED lit or dark?"),
                               {QStringLiteral("Lit"), QStringLiteral("Dark")}),
                 std::optional<QString>(QStringLiteral("Dark")));
    }

    // A message raised while the window loads, before it was ever shown (MemProbe's on a PCI
    // device that cannot be opened): the window comes up and the box stands centred over it.
    void boxBeforeTheWindowIsShownStandsOverIt()
    {
        // Not shown here on purpose: showMessage() has to bring it up itself. The fixed size and
        // position give the box a known centre to stand over.
        QWidget window;
        window.setWindowTitle(QStringLiteral("program"));
        window.setFixedSize(500, 300);
        window.move(300, 200);
        QWidget* parent = nullptr;
        bool windowShown = false;
        QRect box;
        // One try without a retry, so the box must already be the active modal widget when the
        // first zero timer fires. The geometry is copied here because the box is closed before
        // showMessage() returns.
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(open);
            parent = open->parentWidget();
            windowShown = window.isVisible();
            box = open->frameGeometry();
            open->accept();
        });
        formkit::MessageBoxPresenter().showMessage(&window, QStringLiteral("MemProbe"),
                                                   QStringLiteral("The device cannot be opened."));
        QCOMPARE(parent, &window);
        QVERIFY(windowShown);
        // A small tolerance, as QRect::center() rounds to whole pixels: columns 300 to 799 have
        // their middle at 549.5 and give 549.
        const QPoint offCentre = box.center() - window.frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

        // A window hidden on purpose stays hidden.
        window.hide();
        // windowShown is still true from the first half, so the last check also fails if this
        // timer does not run.
        QTimer::singleShot(0, [&] {
            windowShown = window.isVisible();
            if (auto* open = QApplication::activeModalWidget())
                open->close();
        });
        formkit::MessageBoxPresenter().showMessage(&window, QStringLiteral("MemProbe"),
                                                   QStringLiteral("text"));
        QVERIFY(!windowShown);
    }

    void boxBlocksItsOwnWindowOnly()
    {
        CountingWindow program(QStringLiteral("program"));
        CountingWindow bench(QStringLiteral("bench"));
        // One click on each window first, to show that click() reaches both while no box is open.
        // Without it, a count that stays the same later would prove nothing.
        program.click();
        bench.click();
        QCOMPARE(program.clicks, 1);
        QCOMPARE(bench.clicks, 1);

        // Starts at a value the test does not expect, so the comparison fails if the timer never
        // sets it.
        Qt::WindowModality modality = Qt::NonModal;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            modality = box->windowModality();
            text = box->text();
            // Both clicks are made while the box is open. Window modality blocks the box's parent
            // window and leaves other top-level windows alone, so bench goes from 1 to 2 and
            // program stays at 1.
            program.click();
            bench.click();
            box->button(QMessageBox::Ok)->click();
        });
        formkit::MessageBoxPresenter presenter;
        presenter.showMessage(&program.window, QStringLiteral("Title"), QStringLiteral("Hello"));

        QCOMPARE(text, QStringLiteral("Hello"));
        QCOMPARE(modality, Qt::WindowModal);
        // The bench took its click while the box was open; the program's window did not.
        QCOMPARE(bench.clicks, 2);
        QCOMPARE(program.clicks, 1);
    }

    // A driver's message is open when the call after it fails: the error's box, which would
    // stand exactly over it, comes up only once the message has been closed. A box over
    // another window does not wait.
    void aSecondBoxOverTheWindowWaitsForTheFirst()
    {
        CountingWindow program(QStringLiteral("program"));
        CountingWindow bench(QStringLiteral("bench"));
        formkit::MessageBoxPresenter presenter;
        QStringList whileWaiting, whenErrorShows, besideTheBench;
        bool errorReturned = false;
        bool messageOpenAfterError = true;
        // Runs inside the event loop of the first box, so message stays valid until this lambda
        // returns. The steps nest: the call for Error 19 waits, the timers queued before it fire
        // during that wait, the bench's box opens and closes, and then the first message is
        // closed, which lets the error's box up.
        whenBoxShows([&](QMessageBox* message) {
            QTimer::singleShot(0, [&, message] {
                whileWaiting = boxesShown();
                // A second turn of the event loop, after whileWaiting was taken, so that the
                // bench's box cannot appear in that first list.
                QTimer::singleShot(0, [&, message] {
                    whenBoxShows([&](QMessageBox* benchBox) {
                        besideTheBench = boxesShown();
                        benchBox->accept();
                    });
                    presenter.showMessage(&bench.window, QStringLiteral("Bench"),
                                          QStringLiteral("bench"));
                    // Queued while the first message is still open, yet it cannot pick that one
                    // up: the timer fires only after this handler returns, and by then message has
                    // been accepted.
                    whenBoxShows([&](QMessageBox* error) {
                        whenErrorShows = boxesShown();
                        error->accept();
                    });
                    message->accept();
                });
            });
            // Blocks until the error's own box has been closed, so the two lines after it run last
            // in this lambda.
            presenter.showMessage(&program.window, QStringLiteral("VelmoraTestApp"),
                                  QStringLiteral("Error 19"));
            errorReturned = true;
            messageOpenAfterError = message->isVisible();
        });
        presenter.showMessage(&program.window, QStringLiteral("Message from driver"),
                              QStringLiteral("removed"));
        QVERIFY(errorReturned);
        QVERIFY(!messageOpenAfterError);
        QCOMPARE(whileWaiting, QStringList{QStringLiteral("removed")});
        QCOMPARE(besideTheBench, (QStringList{QStringLiteral("bench"), QStringLiteral("removed")}));
        QCOMPARE(whenErrorShows, QStringList{QStringLiteral("Error 19")});
        QVERIFY(boxesShown().isEmpty());
    }

    void theConfirmationAsksWithNoAsItsDefault()
    {
        CountingWindow program(QStringLiteral("program"));
        const QString question = QStringLiteral("Write 1 word to BAR 0 of 0000:03:00.0? Writing "
                                                "to a device's memory can make it or the machine "
                                                "misbehave.");
        formkit::MessageBoxPresenter presenter;
        QString title, text;
        bool noIsDefault = false;
        Qt::WindowModality modality = Qt::NonModal;
        // Enter takes the default: the write does not go ahead.
        whenBoxShows([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            // Compared with the No button itself, so a box without a default button fails too.
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            modality = box->windowModality();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!presenter.confirm(&program.window, QStringLiteral("MemProbe"), question));
        QCOMPARE(title, QStringLiteral("MemProbe"));
        QCOMPARE(text, question);
        QVERIFY(noIsDefault);
        QCOMPARE(modality, Qt::WindowModal);
        // Escape has to count as a refusal just as Enter does; of the three answers tried here,
        // only the click on Yes confirms.
        whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!presenter.confirm(&program.window, QStringLiteral("MemProbe"), question));
        whenBoxShows([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QVERIFY(presenter.confirm(&program.window, QStringLiteral("MemProbe"), question));
    }
};

// Creates the QApplication the widgets need and runs the slots. The .moc file is included below
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
