#pragma once
// The real update service for the shell's window tests: the program upgrader installed and run by
// the service manager beside the signed-in test, talking to the same test cloud, which offers a
// client 9.9.9.9 (over the installed "MainVersion" 2.4.0.0) packed with the test publisher's
// signed installer; that installer records its arguments in installerRecord().
#include <functional>
#include <memory>
#include <string>

#include "tools/testkit/TempDir.h"
#include "upgrader/tests/support/TestPublisher.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace shelltest {

class UpdateServiceTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs and starts the service; true once the port it published answers.
    bool startService();
    // The cloud's offer: the version and whether it is mandatory (the server's forceUpdate).
    bool offerUpdate(const std::string& version = "9.9.9.9", int updateType = 0);
    // The installed version the service compares with.
    void setMainVersion(const std::wstring& version);
    std::string installerRecord() const;
    std::string serviceLog() const;
    // The port the service published under the machine's key (0 before).
    int publishedPort() const;
    // Moves the published port from the machine's key to the user's.
    void movePortToUserKey();

private:
    std::unique_ptr<testkit::TempDir> machine_;
    std::vector<std::unique_ptr<testkit::ScopedEnv>> env_;
    std::string svc_;
    upgradertest::Signer publisher_ = upgradertest::Signer::authority("Zivra Test Publisher");
    bool installed_ = false;
};

}  // namespace shelltest
