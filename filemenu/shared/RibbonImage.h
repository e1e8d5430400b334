#pragma once
// The picture of an add-in's ribbon button: an icon resource of the module loaded at a size, its
// colour bitmap handed to a new picture object that owns it.
#include "platform/com/OleAuto.h"
#include "platform/loader/Loader.h"
#include "platform/messages/WindowTypes.h"

namespace plugin {

// S_OK with *picture set; the last Windows error as an HRESULT when the icon cannot be loaded.
HRESULT loadIconPicture(HMODULE module, UINT iconId, int size, IDispatch** picture);

}  // namespace plugin
