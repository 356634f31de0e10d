// Keys, colours and limits of the editor that several of its files share.
#pragma once

#include <QString>

#include <string>

namespace editor
{

// The root node's key. It holds a character no folder name can hold, so that a constructor
// folder named "Morlake" is a constructor like any other and never taken for the root.
inline const std::string RootKey = std::string("\0Morlake", 8);

constexpr long SelectionColour = 0x80FF80;
constexpr long LedgerColour = 0xFF8080;
constexpr long White = 0xFFFFFF;

constexpr long FirstPage = 1, LastPage = 100, SlotCount = 300;

// A name or caption for the screen; the bytes themselves stay in the std::string.
inline QString ToQt(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace editor
