#pragma once
// The transmitter of a folder item of a download: creates the folder on the disk under the local
// parent. The folder's path is built from the server's name only through the one local-name check;
// an existing folder is taken as done, an existing file of that name fails the item with -9008.
#include <memory>

#include "common/CommonExport.h"
#include "common/transfer/ITransmit.h"

class UserContext;

class COMMON_API LocalCreateFolder : public ITransmit {
public:
    LocalCreateFolder(UserContext* context, TransTask* task);
    ~LocalCreateFolder() override;

    void transmit() override;
    void finish() override;
    void addNotify(std::shared_ptr<ITransmitNotify> notify) override;
    void setSerializer(TransDataTable* serializer) override;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
