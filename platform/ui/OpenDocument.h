// Opening a file with the program the desktop associates with its kind (a workbook in the
// spreadsheet program), through the desktop's URL opener: never a shell, so no name is ever
// read as a command. Tests answer it in place of the desktop.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui
{

// False, with nothing started, unless `path` names an existing regular file and the desktop
// took it.
bool OpenDocument(const std::string &path);

// A responder receives each path that would be opened and answers in place of the desktop;
// every such path is recorded.
using OpenDocumentResponder = std::function<bool(const std::string &path)>;
void SetOpenDocumentResponder(OpenDocumentResponder responder);
const std::vector<std::string> &OpenedDocuments();

class ScopedOpenDocumentResponder
{
  public:
    explicit ScopedOpenDocumentResponder(OpenDocumentResponder responder);
    ~ScopedOpenDocumentResponder();
    ScopedOpenDocumentResponder(const ScopedOpenDocumentResponder &) = delete;
    ScopedOpenDocumentResponder &operator=(const ScopedOpenDocumentResponder &) = delete;

  private:
    OpenDocumentResponder previous_;
};

} // namespace ui
