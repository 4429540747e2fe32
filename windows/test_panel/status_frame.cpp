#include "windows/test_panel/main_panel.h"

#include "windows/test_panel/wrapping_button.h"

#include <QCheckBox>
#include <QPushButton>

void MainPanel::buildStatusFrame()
{
    frmTestStatus = new formkit::Frame(QStringLiteral("Test Status"), this);
    formkit::nameControl(frmTestStatus, QStringLiteral("frmTestStatus"));
    formkit::placeTwips(frmTestStatus, 600, 4920, 7812, 1212);

    btnRunAll = new WrappingButton(QStringLiteral("Run All Tests"), frmTestStatus);
    formkit::nameControl(btnRunAll, QStringLiteral("btnRunAll"));
    formkit::placeTwips(btnRunAll, 240, 360, 852, 612);
    connect(btnRunAll, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // The board's serial first: no serial, no run, and the last result stays.
            if (m_askSerial && !AskBoardSerial())
                return;
            observed(TestObserver::Test::RunAll, [this] { btnRunAll_Click(); });
        });
    });

    const auto label = [this](const char* name, const char* caption, int left, int top, int width) {
        auto* l = new formkit::Label(QString::fromLatin1(caption), frmTestStatus);
        formkit::nameControl(l, QString::fromLatin1(name));
        formkit::placeTwips(l, left, top, width, 252);
        return l;
    };
    // Each verdict pair: index 0 the Pass box, index 1 the Fail box. The boxes are too
    // narrow for their caption on purpose: only the box itself shows, grown from its place
    // to the style's whole box so that a tick shows whole. To assistive technology each
    // reads as its row and column ("LED Test Pass").
    const auto pair = [this](formkit::ControlGroup<QCheckBox>& group, const char* name,
                             const formkit::Label* row, int passLeft, int failLeft, int top,
                             int height) {
        for (const int left : {passLeft, failLeft}) {
            auto* box = new QCheckBox(QStringLiteral("Check1"), frmTestStatus);
            formkit::nameControl(box, QString::fromLatin1(name), group.count());
            formkit::placeTwips(box, left, top, 132, height);
            formkit::showWholeIndicator(box);
            box->setAccessibleName(row->text() + (group.count() == 0 ? QStringLiteral(" Pass")
                                                                     : QStringLiteral(" Fail")));
            group.add(box);
        }
    };

    Label5 = label("Label5", "Pass", 2640, 120, 492);
    Label6 = label("Label6", "Fail", 3720, 120, 372);
    Label4 = label("Label4", "LED Test", 1440, 360, 852);
    pair(chkLED, "chkLED", Label4, 2760, 3720, 360, 252);
    Label7 = label("Label7", "Button Test", 1440, 600, 852);
    pair(chkButton, "chkButton", Label7, 2760, 3720, 600, 192);
    Label8 = label("Label8", "DIP Test", 1440, 840, 732);
    pair(chkDIP, "chkDIP", Label8, 2760, 3720, 840, 192);
    Label9 = label("Label9", "Pass", 6120, 120, 492);
    Label10 = label("Label10", "Fail", 7200, 120, 372);
    Label11 = label("Label11", "7-Segment Test", 4800, 360, 1212);
    pair(chk7Seg, "chk7Seg", Label11, 6240, 7200, 360, 192);
    Label12 = label("Label12", "Serial Port Test", 4800, 600, 1212);
    pair(chkSerial, "chkSerial", Label12, 6240, 7200, 600, 192);
}

void MainPanel::ClearTestStatus()
{
    for (const auto* group : {&chkLED, &chkButton, &chkDIP, &chk7Seg, &chkSerial}) {
        (*group)[0]->setChecked(false);
        (*group)[1]->setChecked(false);
    }
}
