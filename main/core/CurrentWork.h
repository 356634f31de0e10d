// What the display items ask of the ledger editor at the moment they are formatted: the
// constructor it shows (its window title) and the key of the node selected in its tree
// ("constructor\work" for a work, the constructor alone for a constructor node). The editor
// registers itself while it is open; with no editor open, the constructor is the one last
// chosen in the hub and no work is selected.
#pragma once

#include <string>
#include <vector>

class CurrentWorkSource
{
  public:
    virtual ~CurrentWorkSource() = default;
    virtual std::string ConstructorCaption() = 0;
    virtual std::string SelectedNodeKey() = 0;
    // The list the photo strip shows (the work's folder, or the import list): its folder and its
    // file names in strip order, as stored on disk. Windows that show a strip photograph (the
    // enlarged view, intake) read it here instead of linking the editor.
    virtual std::string StripListFolder() { return {}; }
    virtual std::vector<std::string> StripListEntries() { return {}; }
    // The strip page shown, from 1, ten photographs a page (0 with no strip).
    virtual long StripPage() { return 0; }
};

// The source in use; nullptr removes it.
void SetCurrentWorkSource(CurrentWorkSource *source);
CurrentWorkSource *CurrentWork();
