#pragma once
// The picture of one cloud file in the file dialogs: its cached thumbnail when it is a picture
// whose thumbnail is on disk, else its file-type icon.
#include <string>

#include "cloudwire/model/FileItem.h"

class UserContext;

namespace Vessa {

// byNode: the icon table asked by node (type, name, flags, extra type), else by extension.
std::wstring fileDialogIcon(UserContext* context, const FILE_DIR_INFO& info, bool byNode);

}  // namespace Vessa
