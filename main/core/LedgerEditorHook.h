// The ledger editor lives above the core (main/ledger): the hub opens it, and the shared module
// reaches the open editor, through hooks that the editor's library installs at start-up
// (InstallLedgerEditor in main/ledger). Without them the hub's EDIT only lists again.
#pragma once

#include <functional>
#include <string>

class QWidget;

struct LedgerEditorHooks {
    // Shows the editor modally for CurrentConstructor, owned by `owner`; returns when it closed.
    std::function<void(QWidget *owner)> open;
    // The open editor's share of the shared module; unset while no editor is open.
    std::function<void(std::string &work, long &found)> treeKeySplit;
    std::function<void(long show)> ledgerVisible;
    std::function<void(long page)> stripLoad;
};

void SetLedgerEditorHooks(LedgerEditorHooks hooks);
LedgerEditorHooks &LedgerEditor();
