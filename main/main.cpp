// Kesmar: the photo-ledger program. It takes no arguments and runs with its program folder as
// the current directory.
#include "main/hub/Main.h"

#include "platform/ui/Application.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/ui.h"

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    ui::ApplyProgramLook();
    ui::LoadQtTranslation();
    // Claim the per-user instance lock now, so that a second copy started later is told it is
    // not the first.
    ui::PrevInstance();
    // Ending the program anywhere comes back here, and the program ends when main returns.
    return ui::RunProgram(Main);
}
