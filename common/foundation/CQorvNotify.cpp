/*
 * Gives the task listener empty callbacks, so a derived class overrides just the ones it wants;
 * copying transfers nothing from one listener to the other.
 */
#include "common/foundation/CQorvNotify.h"

CQorvNotify::CQorvNotify() {}
CQorvNotify::CQorvNotify(const CQorvNotify&) {}
CQorvNotify& CQorvNotify::operator=(const CQorvNotify&) { return *this; }
CQorvNotify::~CQorvNotify() {}

void CQorvNotify::TaskQueueNotify(boost::shared_ptr<CQorvTask>) {}
void CQorvNotify::TaskRunningNotify(boost::shared_ptr<CQorvTask>) {}
void CQorvNotify::TaskCompleteNotify(boost::shared_ptr<CQorvTask>) {}
void CQorvNotify::TaskCustomNotiry(boost::shared_ptr<CQorvTask>) {}
