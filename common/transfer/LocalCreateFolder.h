#pragma once
// The transmitter of a folder item of a download: creates the folder on the disk under the local
// parent. The folder's path is built from the server's name only through the one local-name check;
// an existing folder is taken as done, an existing file of that name fails the item with -9008.
#include <memory>

#include "common/CommonExport.h"
#include "common/transfer/ITransmit.h"

class UserContext;

class COMMON_API LocalCreateFolder : public ForwardingTransmit {
public:
    LocalCreateFolder(UserContext* context, TransTask* task);

    class Impl;
};
