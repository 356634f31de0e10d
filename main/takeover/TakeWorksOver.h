// The ledger editor's popup entry "現場読込": takes works over for the constructor the editor
// shows, when that constructor was itself taken over from the quality-management database.
#pragma once

#include <functional>
#include <string>

class QWidget;

// `caption`: the editor's window caption (the constructor's folder name). `rebuildTree` rebuilds
// the editor's tree of works at the constructor it is given, the trimmed caption (BuildWorkTree
// in mode 1); it runs only when a take-over was started.
void TakeWorksOver(const std::string &caption,
                   const std::function<void(const std::string &constructor)> &rebuildTree,
                   QWidget *parent = nullptr);
