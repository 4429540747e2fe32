#include "formkit/message_presenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {

// A top-level window with one button that counts its clicks.
struct CountingWindow
{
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
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
    }

    QWidget window;
    QPushButton* button = nullptr;
    int clicks = 0;
};

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // A message raised while the window loads, before it was ever shown (MemProbe's on a PCI
    // device that cannot be opened): the window comes up and the box stands centred over it.
    void boxBeforeTheWindowIsShownStandsOverIt()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("program"));
        window.setFixedSize(500, 300);
        window.move(300, 200);
        QWidget* parent = nullptr;
        bool windowShown = false;
        QRect box;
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
        const QPoint offCentre = box.center() - window.frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

        // A window hidden on purpose stays hidden.
        window.hide();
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
        program.click();
        bench.click();
        QCOMPARE(program.clicks, 1);
        QCOMPARE(bench.clicks, 1);

        Qt::WindowModality modality = Qt::NonModal;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            modality = box->windowModality();
            text = box->text();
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
};

QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
