#pragma once
// alice signed in on the test cloud, with a token of her own for what a test asks the cloud
// directly (folders and files put in place, scripted replies checked).
#include <gtest/gtest.h>

#include <string>

#include "tools/testkit/session/SessionTestSupport.h"

namespace sharecloud {

class SignedInCloudTest : public sessiontest::SessionTest {
protected:
    // A fixture that adds to this checks HasFatalFailure() before going on.
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn("alice"));
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }

    std::string token_;
};

}  // namespace sharecloud
