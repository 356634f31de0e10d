// The constructor search: the search dialog's listing and its repeat under the hub's "検索" tab.
#pragma once

#include <string>

// Lists in the hub's grid the constructors whose folder name and reading hold the texts given (an
// empty text matches all), and keeps the terms when it found any.
void CO_SEARCH(const std::string &nameText, const std::string &readingText);
// The last search again.
void CO_RELOAD();
