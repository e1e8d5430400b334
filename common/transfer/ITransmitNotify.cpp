/*
 * Supplies the do-nothing bodies of the listener callbacks. The 0 answered by notify is what
 * ITransmit::notifyListeners takes as no error, so a listener that does not override it leaves the
 * task's error code alone.
 */
#include "common/transfer/ITransmitNotify.h"

ITransmitNotify::ITransmitNotify() = default;
ITransmitNotify::ITransmitNotify(const ITransmitNotify&) = default;
ITransmitNotify& ITransmitNotify::operator=(const ITransmitNotify&) = default;
ITransmitNotify::~ITransmitNotify() = default;

int ITransmitNotify::notify(ITransmit*, const FILE_DIR_INFO&, const FILE_DIR_INFO&) { return 0; }

int ITransmitNotify::batchPreuploadNotify(const std::shared_ptr<st_AsyncTransDetailNode>&, const std::list<UploadUrl>&,
                                          const std::vector<FileItem>&, const std::list<FailedInfo>&) {
    return 0;
}

void ITransmitNotify::notifyProgress(ITransmit*, int64_t, int64_t, int64_t) {}
