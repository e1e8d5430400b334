#include "common/transfer/TransmitterFactory.h"

// The four transmitters (upload, download and the two folder makers) join here; until they are
// built no kind can be made, and the task reports that as its failure.
ITransmit* createTransmitter(TransmitterKind, UserContext*, TransTask*) { return nullptr; }
