#pragma once
// The transmitter of a folder item of an upload: creates the folder on the server under the remote
// parent; a folder of that name already there is taken as the one made, a file of that name fails
// the item with -9008. The listeners get the folder's record so that its children can point at it.
#include <memory>

#include "common/CommonExport.h"
#include "common/transfer/ITransmit.h"

class UserContext;

class COMMON_API RestCreateFolder : public ForwardingTransmit {
public:
    RestCreateFolder(UserContext* context, TransTask* task);

    class Impl;
};
