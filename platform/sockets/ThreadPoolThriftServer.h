#pragma once
// The serve step the local Thrift servers share: a thread-pool server over buffered transports and
// the binary protocol on an accepting socket of the caller's, handed to the caller before it serves
// so that a stop can reach it, and taken back when it ends. The caller's own state (the server a
// stop must reach, its port, whether a stop was asked) stays under the caller's mutex.
#include <thrift/TProcessor.h>
#include <thrift/server/TThreadPoolServer.h>
#include <thrift/transport/TServerSocket.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Export.h"

namespace zplat {

using ThreadPoolServerPtr = std::shared_ptr<apache::thrift::server::TThreadPoolServer>;

// Builds the server with a pool of `workers` threads and calls adopt(server) under `state`: a
// false answer (a stop was asked) closes the socket and stops the pool there, still under
// `state`, and the server never serves. Otherwise the server serves until it is stopped; then
// release() runs under `state` and the pool stops. True after serving, false when not adopted.
// A Thrift exception of the set-up or the serve runs release() under `state`, closes the socket,
// stops the pool and goes on to the caller.
ZPLAT_API bool serveOnThreadPool(const std::shared_ptr<apache::thrift::TProcessor>& processor,
                                 const std::shared_ptr<apache::thrift::transport::TServerSocket>& socket,
                                 std::size_t workers, std::mutex& state,
                                 const std::function<bool(const ThreadPoolServerPtr&)>& adopt,
                                 const std::function<void()>& release);

}  // namespace zplat
