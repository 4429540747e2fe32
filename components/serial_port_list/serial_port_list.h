#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace serialports {

// One serial port of this PC as Linux names it, with what the system knows of it.
struct PortInfo
{
    // The kernel's name: ttyS0, ttyUSB0, ttyACM0.
    std::string name;
    // What to open: the stable /dev/serial/by-id/... link where there is one, else /dev/NAME.
    std::string path;
    // The driver that serves it (ftdi_sio, cdc_acm, serial8250, ...); empty when unknown.
    std::string driver;
    // A USB adapter's maker, product and serial number; empty for a port on the board.
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    // Another program holds it: its lock file names a process that is alive.
    bool inUse = false;
    // This user may read and write the device.
    bool accessible = false;
};

// Where the listing looks: the devices, sysfs and the lock files' folder. Tests point them
// at folders of their own.
struct Roots
{
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    std::filesystem::path locks = "/run/lock";
};

// The serial ports (ttyS*, ttyUSB*, ttyACM*) the kernel shows, in the order of their names
// (ttyS2 before ttyS10). A built-in ttyS that no UART answers is left out, as is a name
// without its device file. Never blocks: it only reads small attribute files.
std::vector<PortInfo> listSerialPorts(const Roots& roots = {});

// A line a person reads: "/dev/ttyUSB0 — FTDI FT232R USB UART, serial A1B2C3 (ftdi_sio), in use".
std::string describe(const PortInfo& port);

} // namespace serialports
