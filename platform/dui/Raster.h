#pragma once
// Pixels of display lists: every step of a canvas drawn with cairo into a picture (the image and
// x11 backends, snapshots of headless windows, the facade's off-screen bitmaps).
#include <vector>

#include "platform/Export.h"
#include "platform/dui/Canvas.h"
#include "platform/dui/Picture.h"

namespace dui {

// A picture of the canvas's size (transparent where nothing was drawn) with its steps drawn.
ZPLAT_API Picture renderCanvas(const Canvas& canvas);
// Draws the steps onto a picture, in order, each inside its clip.
ZPLAT_API void drawItems(Picture& target, const std::vector<DrawItem>& items);

}  // namespace dui
