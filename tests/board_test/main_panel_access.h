/*
 * Bundles references bound straight to a panel's own fields, so a test reads the present value
 * through them and an assignment changes the panel itself. The inside() functions build a fresh
 * bundle from a panel, and a test then picks the field it wants by name. Nothing is copied or
 * owned, so a bundle must not be used after its panel is gone. MainPanel has to grant the class
 * access to whichever of these fields are not public.
 */
#pragma once

#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

// The inside of a MainPanel as tests set it up and read it: the state record, the
// components and the controls, under the names the window gives them. Only tests use it;
// the program reaches the window through its handlers alone.
class MainPanelTestAccess
{
public:
    // A reference member must be bound here, so a new field needs both a declaration below and an
    // entry in this list, or the class does not compile.
    explicit MainPanelTestAccess(MainPanel& panel)
        : boardOpen(panel.boardOpen), buttonTestState(panel.buttonTestState),
          buttonTestActive(panel.buttonTestActive), dipTestActive(panel.dipTestActive),
          dipTestState(panel.dipTestState), dipOn(panel.dipOn),
          savedBackColor(panel.savedBackColor), driverMgr(panel.driverMgr),
          timerButtonPoll(panel.timerButtonPoll), MSComm1(panel.MSComm1),
          frmUserLED(panel.frmUserLED), btnLED(panel.btnLED), shpLED(panel.shpLED),
          frmUserButton(panel.frmUserButton), lblBtnTest(panel.lblBtnTest), Label1(panel.Label1),
          shpBtnUp(panel.shpBtnUp), shpBtnDown(panel.shpBtnDown), lnBase(panel.lnBase),
          frmDIPSwitch(panel.frmDIPSwitch), lblDIPTest(panel.lblDIPTest), shpDIP(panel.shpDIP),
          Line1(panel.Line1), shpDIPSwitch(panel.shpDIPSwitch), Label3(panel.Label3),
          Label2(panel.Label2), Label13(panel.Label13), frm7Segment(panel.frm7Segment),
          btn7Seg(panel.btn7Seg), shp7Seg(panel.shp7Seg), segment(panel.segment),
          frmSerialPort(panel.frmSerialPort), chkCom(panel.chkCom), rad9600(panel.rad9600),
          rad28800(panel.rad28800), rad115200(panel.rad115200), btnSerial(panel.btnSerial),
          lblSerialStatus(panel.lblSerialStatus), shpSerialStatus(panel.shpSerialStatus),
          btnKorvel(panel.btnKorvel), frmTestStatus(panel.frmTestStatus),
          btnRunAll(panel.btnRunAll), Label4(panel.Label4), Label5(panel.Label5),
          Label6(panel.Label6), Label7(panel.Label7), Label8(panel.Label8), Label9(panel.Label9),
          Label10(panel.Label10), Label11(panel.Label11), Label12(panel.Label12),
          chkLED(panel.chkLED), chkButton(panel.chkButton), chkDIP(panel.chkDIP),
          chk7Seg(panel.chk7Seg), chkSerial(panel.chkSerial)
    {}

    qint16& boardOpen;
    qint16& buttonTestState;
    qint16& buttonTestActive;
    qint16& dipTestActive;
    qint16& dipTestState;
    // Entry j stands for switch 8 - j and holds -1 for ON, 0 for OFF: switch 1 is entry 7, switch
    // 8 is entry 0.
    std::array<qint16, 9>& dipOn;
    formkit::OleColor& savedBackColor;
    // A reference to the owning pointer: get() only looks, while a reset or a move from it takes
    // the driver away from the panel.
    std::unique_ptr<BoardDriver>& driverMgr;
    std::unique_ptr<formkit::RepeatingTimer>& timerButtonPoll;
    // Replacing the port here destroys the one it held, and a raw pointer kept to that one, as
    // PanelRig::port may be, then dangles.
    std::unique_ptr<SerialPort>& MSComm1;
    // The control members refer to the panel's pointers, not to the widgets. Assigning to one
    // redirects the panel; changing the control itself takes ->.
    formkit::Frame*& frmUserLED;
    QPushButton*& btnLED;
    formkit::Shape*& shpLED;
    formkit::Frame*& frmUserButton;
    formkit::Label*& lblBtnTest;
    formkit::Label*& Label1;
    formkit::Shape*& shpBtnUp;
    formkit::Shape*& shpBtnDown;
    formkit::Line*& lnBase;
    formkit::Frame*& frmDIPSwitch;
    formkit::Label*& lblDIPTest;
    formkit::Shape*& shpDIP;
    formkit::ControlGroup<formkit::Line>& Line1;
    // Two shapes per switch n: index 16 - 2n shows for ON and 17 - 2n for OFF, so switch 1 has 14
    // and 15.
    formkit::ControlGroup<formkit::Shape>& shpDIPSwitch;
    formkit::Label*& Label3;
    formkit::Label*& Label2;
    formkit::ControlGroup<formkit::Label>& Label13;
    formkit::Frame*& frm7Segment;
    QPushButton*& btn7Seg;
    formkit::ControlGroup<formkit::Shape>& shp7Seg;
    formkit::ControlGroup<formkit::Line>& segment;
    formkit::Frame*& frmSerialPort;
    formkit::ControlGroup<QCheckBox>& chkCom;
    QRadioButton*& rad9600;
    QRadioButton*& rad28800;
    QRadioButton*& rad115200;
    QPushButton*& btnSerial;
    formkit::Label*& lblSerialStatus;
    formkit::Shape*& shpSerialStatus;
    QPushButton*& btnKorvel;
    formkit::Frame*& frmTestStatus;
    QPushButton*& btnRunAll;
    formkit::Label*& Label4;
    formkit::Label*& Label5;
    formkit::Label*& Label6;
    formkit::Label*& Label7;
    formkit::Label*& Label8;
    formkit::Label*& Label9;
    formkit::Label*& Label10;
    formkit::Label*& Label11;
    formkit::Label*& Label12;
    formkit::ControlGroup<QCheckBox>& chkLED;
    formkit::ControlGroup<QCheckBox>& chkButton;
    formkit::ControlGroup<QCheckBox>& chkDIP;
    formkit::ControlGroup<QCheckBox>& chk7Seg;
    formkit::ControlGroup<QCheckBox>& chkSerial;
};

// Returned by value, yet writing through the temporary reaches the panel. Storing a member with
// plain auto copies its value, which then no longer follows the panel.
inline MainPanelTestAccess inside(MainPanel& panel)
{
    return MainPanelTestAccess(panel);
}

// Read only, though the reference members cannot say so.
inline MainPanelTestAccess inside(const MainPanel& panel)
{
    return MainPanelTestAccess(const_cast<MainPanel&>(panel));
}
