// What is selected in the ledger editor: its photographs, the import's target, the page and the
// photograph the detail views show. The editor owns it and hands it to the windows it opens, so
// that no other window reaches it through the shared module.
#pragma once

#include <string>
#include <vector>

struct EditorSelection {
    // One flag per entry of the strip's list (1 selected), by entry.
    std::vector<short> SelectFlags;
    // Where the import files photographs: "constructor" or "constructor\work".
    std::string ImportTarget;
    // The ledger page shown, from 1.
    long CurrentPage = 0;
    // The photograph of the detail views: 0 to 2 a slot of CurrentPage, 3 + i entry i of the strip.
    long DetailPhotoNo = 0;
    // The work of the node last opened, empty for a constructor.
    std::string TreeWorkKey;
};
