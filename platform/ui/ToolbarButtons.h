// Changing a toolbar button after it was added: its caption, its tool tip and its picture (a
// number in the window's image list).
#pragma once

#include "platform/ui/Toolbar.h"

#include <functional>
#include <string>

class QIcon;

namespace ui
{

void SetButtonCaption(Toolbar &bar, const std::string &key, const std::string &caption);
void SetButtonToolTip(Toolbar &bar, const std::string &key, const std::string &toolTip);
// Sets the button's picture number and shows the picture that `images` gives for it.
void SetButtonImage(Toolbar &bar, const std::string &key, int image,
                    const std::function<QIcon(int)> &images = {});
// The picture number last set; 0 when none was.
int ButtonImage(const Toolbar &bar, const std::string &key);

} // namespace ui
