#pragma once
// The favourites window of the signed-in user, shown modeless with the focus and centred on its
// parent (the main window's "btn_fav").
#include "platform/messages/WindowTypes.h"

class UserContext;

namespace Vessa {

void openFavoritesWindow(HWND parent, UserContext* userContext);

}  // namespace Vessa
