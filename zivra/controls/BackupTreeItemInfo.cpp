/*
 * Makes a default item per new node and drops its share at destruction.
 */
#include "zivra/controls/BackupTreeItemInfo.h"

BackupTreeItemInfo::BackupTreeItemInfo() : item(std::make_shared<Vessa::st_CommonFileDialogItem>()) {}

BackupTreeItemInfo::~BackupTreeItemInfo() {
    localPath.clear();
    item.reset();
}
