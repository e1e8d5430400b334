/*
 * Writes the entry line on construction and passes the stored start tick to the leaving line on
 * destruction.
 */
#include "cloudwire/client/TraceObject.h"

#include "common/foundation/ScopeTrace.h"

TraceObject::TraceObject(const std::string& module, const std::string& label)
    : module_(module), label_(label), start_(CScopeTrace::now()) {
    CScopeTrace::entered(module_, label_);
}

TraceObject::~TraceObject() { CScopeTrace::left(module_, label_, start_); }
