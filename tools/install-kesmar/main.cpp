// install-kesmar MEDIUM INSTALL_PATH BACKUP_DRIVE INTAKE_DRIVE [DESKTOP]
//
// Makes an installation without asking anything, through the same steps as the set-up tool:
// MEDIUM holds the program files, the install folder is INSTALL_PATH/Quillon, the drives are
// letters ("E" or "E:"), and a launcher is written into DESKTOP when one is given. The installed
// report engine is entered in the user's registry, and the template's faces are aliased to the
// IPA fonts in the user's fontconfig folder. An earlier installation there gets its program files
// renewed (its engine registered and the aliases written again) and keeps its data. For the demo
// and for tests; it is not installed.
#include "platform/RunTimeError.h"
#include "setup/Installation.h"

#include <cctype>
#include <cstdio>
#include <exception>

namespace
{

bool ReadLetter(const char *arg, char &letter)
{
    if (!std::isalpha(static_cast<unsigned char>(arg[0])) ||
        (arg[1] != '\0' && (arg[1] != ':' || arg[2] != '\0')))
        return false;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    setup::InstallRequest request;
    if ((argc != 5 && argc != 6) || !ReadLetter(argv[3], request.backupDrive) ||
        !ReadLetter(argv[4], request.intakeDrive)) {
        std::fprintf(stderr,
                     "usage: install-kesmar MEDIUM INSTALL_PATH BACKUP_DRIVE INTAKE_DRIVE [DESKTOP]\n");
        return 2;
    }
    request.medium = argv[1];
    request.installPath = argv[2];
    if (argc == 6) {
        request.shortcut = true;
        request.desktop = argv[5];
    }
    const setup::InstallPlan plan = setup::CheckInstallation(request);
    if (!plan.accepted) {
        std::fprintf(stderr, "install-kesmar: %s\n", plan.refusal.c_str());
        return 1;
    }
    try {
        const setup::InstallOutcome outcome = setup::RunInstallation(plan, request);
        std::printf("%s %s\n", outcome.kind == setup::InstallKind::New ? "installed" : "renewed",
                    outcome.appDir.c_str());
        int status = 0;
        if (!outcome.engineFailure.empty()) {
            std::fprintf(stderr, "install-kesmar: engine not registered: %s\n",
                         outcome.engineFailure.c_str());
            status = 1;
        }
        if (!outcome.faceAliasFailure.empty()) {
            std::fprintf(stderr, "install-kesmar: no font aliases: %s\n", outcome.faceAliasFailure.c_str());
            status = 1;
        }
        if (!outcome.launcherFailure.empty()) {
            std::fprintf(stderr, "install-kesmar: no launcher: %s\n", outcome.launcherFailure.c_str());
            status = 1;
        }
        return status;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "install-kesmar: %s\n", e.what());
        return 1;
    }
}
