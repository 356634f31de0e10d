#include "platform/win/clipboard.h"

#include <utility>

namespace win
{

namespace
{

struct Board {
    std::optional<ClipPicture> picture;
    std::uint64_t sequence = 0;
};

// One board per thread: what a thread puts on it is what that thread pastes next, whatever
// other threads copy meanwhile (a control's save pastes each photograph it has just copied).
Board &TheBoard()
{
    thread_local Board board;
    return board;
}

} // namespace

void SetClipboardPicture(ClipPicture picture)
{
    Board &board = TheBoard();
    board.picture = std::move(picture);
    ++board.sequence;
}

std::optional<ClipPicture> GetClipboardPicture()
{
    Board &board = TheBoard();
    return board.picture;
}

void EmptyClipboard()
{
    Board &board = TheBoard();
    board.picture.reset();
    ++board.sequence;
}

std::uint64_t ClipboardSequenceNumber()
{
    Board &board = TheBoard();
    return board.sequence;
}

} // namespace win
