/*
 * Runs a Thrift server on a pool of workers and blocks the calling thread until serving ends. The
 * caller's adopt receives the server before it serves and release follows afterwards, both under
 * the caller's mutex.
 */
#include "platform/sockets/ThreadPoolThriftServer.h"

#include <thrift/concurrency/ThreadFactory.h>
#include <thrift/concurrency/ThreadManager.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace zplat {

bool serveOnThreadPool(const std::shared_ptr<apache::thrift::TProcessor>& processor,
                       const std::shared_ptr<apache::thrift::transport::TServerSocket>& socket,
                       std::size_t workers, std::mutex& state,
                       const std::function<bool(const ThreadPoolServerPtr&)>& adopt,
                       const std::function<void()>& release) {
    using namespace apache::thrift;
    // Declared outside the try so that the handler can stop it; null there if creating it failed.
    std::shared_ptr<concurrency::ThreadManager> threadManager;
    try {
        auto transportFactory = std::make_shared<transport::TBufferedTransportFactory>();
        auto protocolFactory = std::make_shared<protocol::TBinaryProtocolFactoryT<transport::TBufferBase>>();
        // The 0 sets no limit on waiting tasks: with 4 workers busy, a fifth connection queues.
        threadManager = concurrency::ThreadManager::newSimpleThreadManager(workers, 0);
        threadManager->threadFactory(std::make_shared<concurrency::ThreadFactory>());
        threadManager->start();
        auto server = std::make_shared<server::TThreadPoolServer>(processor, socket, transportFactory,
                                                                  protocolFactory, threadManager);
        {
            std::lock_guard<std::mutex> lock(state);
            // Runs with state locked, so adopt must not lock it again; false returns without
            // serving or calling release.
            if (!adopt(server)) {
                socket->close();
                threadManager->stop();
                return false;
            }
        }
        server->serve();
        {
            std::lock_guard<std::mutex> lock(state);
            release();
        }
        threadManager->stop();
        return true;
    } catch (const TException&) {
        {
            std::lock_guard<std::mutex> lock(state);
            // Also reached when start throws before adopt ran, so release must cope with nothing
            // adopted.
            release();
        }
        socket->close();
        if (threadManager) threadManager->stop();
        throw;
    }
}

}  // namespace zplat
