// The constructor search of the search dialog and its repeat under the hub's "検索" tab: both
// list their finds in the hub's grid.
#include "main/hub/ConstructorSearch.h"

#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/hub/frmSelectCo.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <optional>

namespace
{

// The search of the dialog and its repeat differ only in where the terms come from, how the
// dates are shown and whether the terms are kept.
// A term without a value adds no clause.
bool ListSearchResults(const std::optional<std::string> &nameTerm, const std::optional<std::string> &kanaTerm,
                       bool repeat)
{
    frmSelectCo &hub = SelectCoWindow();
    hub.ListFolders();

    // The terms go in as typed: "*" and "?" in them act as wildcards.
    auto rs = reg::SearchConstructors(*common.PhotoDb, nameTerm, kanaTerm);
    if (rs->Eof()) {
        ui::MsgBox("施工者データはありませんでした。");
        return false;
    }

    hub.ClearGrid();
    int row = 1;
    for (; !rs->Eof(); rs->MoveNext())
        if (hub.ListRegisterRow(row, *rs, repeat, true))
            ++row;
    return true;
}

} // namespace

void CO_SEARCH(const std::string &nameText, const std::string &readingText)
{
    const std::string nameTerm = text::trim(nameText);
    const std::string kanaTerm = text::trim(readingText);
    // A field of blanks still adds its clause, which then matches every value present.
    auto term = [](const std::string &typed, const std::string &trimmed) {
        return typed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    };
    if (!ListSearchResults(term(nameText, nameTerm), term(readingText, kanaTerm), false))
        return;
    SelectCoWindow().SearchName = nameTerm;
    SelectCoWindow().SearchKana = kanaTerm;
}

void CO_RELOAD()
{
    auto term = [](const std::string &stored) {
        return stored.empty() ? std::nullopt : std::optional<std::string>(stored);
    };
    ListSearchResults(term(SelectCoWindow().SearchName), term(SelectCoWindow().SearchKana), true);
}
