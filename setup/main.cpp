// Dravel: the set-up tool. It is started in the folder that holds the program files (the set-up
// medium) and installs them from there.
#include "platform/RunTimeError.h"
#include "platform/ui/Application.h"
#include "platform/ui/Look.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/ui.h"
#include "setup/Dravel.h"
#include "setup/DravelM.h"

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    ui::ApplyProgramLook();
    ui::LoadQtTranslation();
    ui::SetAppTitle("Dravel");
    try {
        Dravel window;
        return ui::RunProgram([&window] { window.show(); });
    } catch (const RunTimeError &e) {
        // A letter table that cannot be read leaves no drive to offer.
        DravelM::Run_Error("Form_Load", e.number, e.description);
        return 1;
    }
}
