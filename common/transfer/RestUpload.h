#pragma once
// The transmitter that sends one local file of a transfer item to the server: a pre-upload (which
// ends the upload at once when the server already holds the content), then the file in one request
// when it is small, else in parts sized by the measured upload rate, sent from one or two threads and
// read from the file in pieces of at most 10 MiB. A resumed upload keeps its address and file id in
// the resume record and sends only the parts the server does not list.
#include <memory>

#include "common/CommonExport.h"
#include "common/transfer/ITransmit.h"

class UserContext;

class COMMON_API RestUpload : public ForwardingTransmit {
public:
    RestUpload(UserContext* context, TransTask* task);

    class Impl;
};
