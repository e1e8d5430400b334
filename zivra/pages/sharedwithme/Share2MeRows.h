#pragma once
// What the shared-with-me page puts into its rows and tiles: the listed record as the row's item
// and share part, the icon (a thumbnail keyed by the owner's id when one is on disk), the texts.
#include <cstdint>
#include <string>

#include "cloudwire/model/ShareNode.h"

class UserContext;

namespace Vessa {

class CShare2MeElementUI;

// Stores the record in a row or tile. Inside a share (parentId not 0) the item lives in the given
// context; at the root in its owner's context (type 4), made from the given signed-in one.
void setShareNode(CShare2MeElementUI* row, const ShareNode& record, UserContext* context, int64_t parentId);
// The list row: icon, name, owner, size ("-" for a folder) and share time; the name is renamed in
// place only when renameAllowed.
void fillListItem(CShare2MeElementUI* row, bool renameAllowed);
// The tile: the large icon (a record of type -3 shows as a computer folder) and the name.
void fillTileItem(CShare2MeElementUI* row, bool renameAllowed);
// The thumbnail key of the row's item: "<cloud user of its context>_<item>_0" ("_1" for a tile).
std::string thumbnailKey(const CShare2MeElementUI* row);
// Places the finished thumbnail of the key when the row waits for it; true when it took it.
bool takeThumbnail(CShare2MeElementUI* row, const std::string& key);
// Whether the control is a tile of the page.
bool isTile(const CShare2MeElementUI* row);

}  // namespace Vessa
