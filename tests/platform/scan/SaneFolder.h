// A private SANE folder whose dll.conf names the `test` device, or nothing, for as long as the
// object lives. SANE reads the folder's name once a process, so one folder serves the whole
// program and only its dll.conf changes.
//
// The test backend is also held loaded for the whole program: SANE unloads it at each exit, and a
// buffer the backend's reader sometimes leaves behind would then be reported by LeakSanitizer
// from a module it can no longer name, so scripts/lsan.supp could not suppress it.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>

class SaneFolder
{
  public:
    explicit SaneFolder(bool withTestDevice) { Write(withTestDevice); }
    ~SaneFolder() { Write(true); }
    SaneFolder(const SaneFolder &) = delete;
    SaneFolder &operator=(const SaneFolder &) = delete;

  private:
    static void Write(bool withTestDevice)
    {
        static const TempFolder dir;
        static const bool named = setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1) == 0;
        ASSERT_TRUE(named);
        static const bool held = [] {
            for (const char *dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/sane", "/usr/lib64/sane"})
                if (dlopen((std::string(dir) + "/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_NODELETE))
                    return true;
            return false;
        }();
        (void)held;
        std::ofstream(dir / "dll.conf") << (withTestDevice ? "test\n" : "");
    }
};
