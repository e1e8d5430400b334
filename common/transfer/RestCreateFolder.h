#pragma once
// The transmitter of a folder item of an upload: creates the folder on the server under the remote
// parent; a folder of that name already there is taken as the one made, a file of that name fails
// the item with -9008. The listeners get the folder's record so that its children can point at it.
#include <memory>

#include "common/CommonExport.h"
#include "common/transfer/ITransmit.h"

class UserContext;

class COMMON_API RestCreateFolder : public ITransmit {
public:
    RestCreateFolder(UserContext* context, TransTask* task);
    ~RestCreateFolder() override;

    void transmit() override;
    void finish() override;
    void addNotify(std::shared_ptr<ITransmitNotify> notify) override;
    void setSerializer(TransDataTable* serializer) override;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
