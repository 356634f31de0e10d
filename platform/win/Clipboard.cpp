#include "platform/win/clipboard.h"

#include <mutex>
#include <utility>

namespace win
{

namespace
{

struct Board {
    std::mutex lock;
    std::optional<ClipPicture> picture;
    std::uint64_t sequence = 0;
};

Board &TheBoard()
{
    static Board board;
    return board;
}

} // namespace

void SetClipboardPicture(ClipPicture picture)
{
    Board &board = TheBoard();
    std::lock_guard hold(board.lock);
    board.picture = std::move(picture);
    ++board.sequence;
}

std::optional<ClipPicture> GetClipboardPicture()
{
    Board &board = TheBoard();
    std::lock_guard hold(board.lock);
    return board.picture;
}

void EmptyClipboard()
{
    Board &board = TheBoard();
    std::lock_guard hold(board.lock);
    board.picture.reset();
    ++board.sequence;
}

std::uint64_t ClipboardSequenceNumber()
{
    Board &board = TheBoard();
    std::lock_guard hold(board.lock);
    return board.sequence;
}

} // namespace win
