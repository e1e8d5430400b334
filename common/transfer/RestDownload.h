#pragma once
// The transmitter that brings one remote file down: into "<name>.tmp" beside the target, created
// at full size and written through a memory mapping, in blocks that one or two threads fetch by
// ranged requests. The blocks' positions live in the item's resume record, which reaches the
// resume-data table each time a block's buffer has been written to the file, so a killed download
// continues from there. A resumed download first checks that the server's file is still the
// version its blocks came from; the temporary file takes its final name only when whole and, where
// the server gives a fingerprint, equal to it. Server names become local paths only through the
// one local-name check.
#include <memory>

#include "common/CommonExport.h"
#include "common/transfer/ITransmit.h"

class UserContext;

class COMMON_API RestDownload : public ForwardingTransmit {
public:
    RestDownload(UserContext* context, TransTask* task);

    class Impl;
};
