// The four colour dialogs of the photo detail window (hue, saturation, brightness, contrast): a
// value chosen on a slider while a preview shows the picture changed by it, then OK or Cancel.
// Tests answer them as they answer message boxes: a responder receives each showing and returns
// the value, or nothing for Cancel; every showing is recorded.
#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

enum class ColourKind { Hue, Saturation, Brightness, Contrast };

// The caption of each dialog: 色相, 彩度, 明度, コントラスト.
std::string ColourDialogTitle(ColourKind kind);

// The picture as it will be with `value` applied (0: as it is now): what the preview shows.
using ColourPreview = std::function<QImage(int value)>;

struct ColourDialogCall {
    ColourKind kind;
    std::string title;
    int minimum = 0, maximum = 0;
};

// Shows the dialog for `kind` over `owner`, the slider running from `minimum` to `maximum` and
// starting at 0 (no change). The value chosen, or nothing when the dialog was cancelled.
std::optional<int> ShowColourDialog(QWidget *owner, ColourKind kind, int minimum, int maximum,
                                    const ColourPreview &preview);

// A responder's value is held to the dialog's range, as the slider would hold it.
using ColourDialogResponder = std::function<std::optional<int>(const ColourDialogCall &call)>;
void SetColourDialogResponder(ColourDialogResponder responder);
const std::vector<ColourDialogCall> &ColourDialogCalls();

class ScopedColourDialogResponder
{
  public:
    explicit ScopedColourDialogResponder(ColourDialogResponder responder)
    {
        SetColourDialogResponder(std::move(responder));
    }
    ~ScopedColourDialogResponder() { SetColourDialogResponder(nullptr); }
    ScopedColourDialogResponder(const ScopedColourDialogResponder &) = delete;
    ScopedColourDialogResponder &operator=(const ScopedColourDialogResponder &) = delete;
};

} // namespace ui
