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
