// A private SANE folder whose dll.conf names the `test` device, or nothing, for as long as the
// object lives. SANE reads the folder's name once a process, so one folder serves the whole
// program and only its dll.conf changes.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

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
        static QTemporaryDir dir;
        static const bool named = setenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit().constData(), 1) == 0;
        ASSERT_TRUE(named);
        std::ofstream(dir.filePath("dll.conf").toStdString()) << (withTestDevice ? "test\n" : "");
    }
};
