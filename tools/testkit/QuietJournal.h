#pragma once
// The change-journal service as far as a first full walk needs it, for the tests of what uses the
// service: the journal's position (100) and no records; the walk itself reads the disk. The
// server listens on a loopback port, at once or after a delay (a service that starts late).
// Header only: the program that includes it links the service's Thrift code.
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KestroThriftService.h"

namespace testkit {

class QuietJournal : public KestroThriftService::KestroThriftServiceIf {
public:
    int32_t CreateBackup(const std::string&) override { return 0; }
    int64_t GetNextUSN(const std::string&) override { return 100; }
    void GetBackupNode(std::vector<KestroThriftService::KestroBackupNode>&, const std::string&,
                       int64_t) override {
        ++recordReads;
    }
    void GetFullPathByFileId(std::string&, const std::string&, int64_t) override {}
    void SetMFTMaxSize(const std::string&, int64_t) override {}
    // The questions for change records so far: an incremental pass asks, a full walk does not.
    std::atomic<int> recordReads{0};
};

class QuietJournalServer {
public:
    explicit QuietJournalServer(int port, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : journal_(std::make_shared<QuietJournal>()),
          server_(std::make_shared<apache::thrift::server::TSimpleServer>(
              std::make_shared<KestroThriftService::KestroThriftServiceProcessor>(journal_),
              std::make_shared<apache::thrift::transport::TServerSocket>("127.0.0.1", port),
              std::make_shared<apache::thrift::transport::TBufferedTransportFactory>(),
              std::make_shared<apache::thrift::protocol::TBinaryProtocolFactory>())) {
        thread_ = std::thread([this, delay] {
            const auto start = std::chrono::steady_clock::now();
            while (!cancelled_ && std::chrono::steady_clock::now() - start < delay)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!cancelled_) server_->serve();
            ended_ = true;
        });
    }
    ~QuietJournalServer() {
        cancelled_ = true;
        // A stop that comes before the server listens is lost: it is given until the thread ends.
        while (!ended_) {
            server_->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        thread_.join();
    }
    QuietJournalServer(const QuietJournalServer&) = delete;
    QuietJournalServer& operator=(const QuietJournalServer&) = delete;
    int recordReads() const { return journal_->recordReads; }

private:
    std::shared_ptr<QuietJournal> journal_;
    std::shared_ptr<apache::thrift::server::TSimpleServer> server_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace testkit
