// The services the hub gives the windows it opens: the editor's windows of photo intake, its
// review window and its take-over of works. Neither the editor's floor nor those of the windows
// knows the other; the hub, standing on all of them, makes them here.
#pragma once

#include "main/ledger/frmKesmarDat.h"
#include "main/printing/frmReview.h"

// The services of an editor the hub opens; its review windows are given `review`.
EditorServices EditorWiring(const ReviewServices &review = {});
