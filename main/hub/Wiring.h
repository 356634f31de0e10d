// The hooks through which windows of the floors below the hub reach each other: the editor's
// toolbar opens the intake windows and the review window, and its popup the take-over of works.
// Neither floor knows the other; the hub, standing on both, installs them once at start.
#pragma once

void InstallWiring();
