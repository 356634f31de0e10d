/*
 * Opens a file through the desktop's URL opener, or through a test responder that also records
 * each path it receives.
 */
#include "platform/ui/OpenDocument.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <utility>

namespace ui
{

namespace
{

struct OpenDocumentState {
    OpenDocumentResponder responder;
    std::vector<std::string> opened;
};

OpenDocumentState &state()
{
    static OpenDocumentState s;
    return s;
}

} // namespace

bool OpenDocument(const std::string &path)
{
    std::error_code ec;
    // ec takes any filesystem error in place of an exception. Empty, missing or non-regular paths
    // return false before the responder sees them, so they are never recorded.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    auto &s = state();
    if (s.responder) {
        s.opened.push_back(path);
        // A copy, so the responder may replace itself while it runs.
        OpenDocumentResponder responder = s.responder;
        return responder(path);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void SetOpenDocumentResponder(OpenDocumentResponder responder)
{
    state().responder = std::move(responder);
    state().opened.clear();
}

const std::vector<std::string> &OpenedDocuments()
{
    return state().opened;
}

ScopedOpenDocumentResponder::ScopedOpenDocumentResponder(OpenDocumentResponder responder)
    : previous_(state().responder)
{
    SetOpenDocumentResponder(std::move(responder));
}

ScopedOpenDocumentResponder::~ScopedOpenDocumentResponder()
{
    // Restoring through SetOpenDocumentResponder also empties the recorded paths.
    SetOpenDocumentResponder(std::move(previous_));
}

} // namespace ui
