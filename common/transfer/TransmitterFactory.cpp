/*
 * Turns a transmitter kind into a new object bound to the given context and task, handed back as a
 * raw pointer that the caller must own.
 */
#include "common/transfer/TransmitterFactory.h"

#include <new>

#include "common/transfer/LocalCreateFolder.h"
#include "common/transfer/RestCreateFolder.h"
#include "common/transfer/RestDownload.h"
#include "common/transfer/RestUpload.h"

ITransmit* createTransmitter(TransmitterKind kind, UserContext* context, TransTask* task) {
    // Only a failed allocation becomes null; any other exception from a constructor reaches the
    // caller.
    try {
        switch (kind) {
            case TransmitterKind::RestUpload:
                return new RestUpload(context, task);
            case TransmitterKind::RestCreateFolder:
                return new RestCreateFolder(context, task);
            case TransmitterKind::RestDownload:
                return new RestDownload(context, task);
            case TransmitterKind::LocalCreateFolder:
                return new LocalCreateFolder(context, task);
        }
    } catch (const std::bad_alloc&) {
        // No memory for the transmitter: the null below tells the task, which fails with its code.
    }
    // Also reached by a value outside the four kinds.
    return nullptr;
}
