// Main: the program's start. It reads the settings, opens the photo database, finishes or undoes a
// backup, restore or reload that a crash broke off, and shows the hub without waiting for it.
#pragma once

void Main();
