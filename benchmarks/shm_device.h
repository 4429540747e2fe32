#pragma once

#include "fake_pci_device.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fake card whose BARs (1 KiB and 4 MiB) lie in RAM-backed pages, removed at the end;
// folder stays empty when /dev/shm has no room for it.
struct ShmDevice
{
    std::filesystem::path parent;
    std::filesystem::path folder;

    explicit ShmDevice(const char* prefix)
    {
        std::string name = std::string("/dev/shm/") + prefix + ".XXXXXX";
        if (!mkdtemp(name.data()))
            return;
        parent = name;
        folder = FakeDevice().makeUnder(parent);
    }
    ~ShmDevice()
    {
        std::error_code ignored;
        if (!parent.empty())
            std::filesystem::remove_all(parent, ignored);
    }
    ShmDevice(const ShmDevice&) = delete;
    ShmDevice& operator=(const ShmDevice&) = delete;
};
