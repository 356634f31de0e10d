// A throw-away installation with a backup drive: drive letters C (the installation's own folder,
// holding the program folder and the photo root) and E (a folder standing for a card), BackDir
// "E:". Message boxes are answered OK unless a test installs its own answers.
#pragma once

#include "tests/main/core/TestInstallation.h"

#include "platform/drive/drive.h"

#include <deque>

class BackupInstallation : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        std::filesystem::create_directories(root_ / "card");
        WriteDriveTable("E.type=fixed\n");
        common.BackDir = "E:";
        responder_ = std::make_unique<ui::ScopedMsgBoxResponder>([this](const ui::MsgBoxCall &) {
            if (answers_.empty())
                return ui::vbOK;
            int a = answers_.front();
            answers_.pop_front();
            return a;
        });
    }
    void TearDown() override
    {
        responder_.reset();
        drive::setTablePath({});
        TestInstallation::TearDown();
    }

    // The letter table with C and E, and `more` lines after them.
    void WriteDriveTable(const std::string &more)
    {
        std::ofstream(root_ / "drives.ini")
            << "C=" << root_.string() << "\nC.type=fixed\nE=" << card().string() << "\n"
            << more;
        drive::setTablePath(root_ / "drives.ini");
    }

    std::filesystem::path card() const { return root_ / "card"; }
    std::filesystem::path morbeck() const { return card() / "Morbeck"; }

    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const auto &c : ui::MsgBoxCalls())
            texts.push_back(c.text);
        return texts;
    }

    static std::string Contents(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::deque<int> answers_;
    std::unique_ptr<ui::ScopedMsgBoxResponder> responder_;
};
