// The hooks through which the core reaches the ledger editor.
#include "main/core/LedgerEditorHook.h"
#include "main/core/common.h"

namespace
{

// The one set of hooks for the process, replaced whole by SetLedgerEditorHooks.
LedgerEditorHooks hooks;

} // namespace

void SetLedgerEditorHooks(LedgerEditorHooks newHooks)
{
    hooks = std::move(newHooks);
}

LedgerEditorHooks &LedgerEditor()
{
    return hooks;
}

void TREE_KEY_SPLIT(std::string &work, long &found)
{
    // Each wrapper does nothing while its hook is unset, so with no editor open, work and found
    // keep what the caller passed.
    if (hooks.treeKeySplit)
        hooks.treeKeySplit(work, found);
}

void LEDGER_VISIBLE(long show)
{
    if (hooks.ledgerVisible)
        hooks.ledgerVisible(show);
}

void STRIP_LOAD(long page)
{
    if (hooks.stripLoad)
        hooks.stripLoad(page);
}
