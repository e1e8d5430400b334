#pragma once
// What the send-link dialog's tests share: the signed-in window fixture over a test cloud seeded
// with a directory of the test's own, a folder of alice's with a link made through the program's
// share manager, the dialog opened over nothing (modeless, as its opener would run it modally),
// scripted busy windows and notice boxes, and the cloud's mail journal.
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "cloudwire/model/ShareLinkNode.h"
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace sharelinktest {

// A directory user of the seed: every one with the password "<login>-pass".
struct SeedUser {
    int64_t id;
    std::string login;
    std::string name;
    std::string email;
    std::string department;
};
struct SeedGroup {
    int64_t id;
    std::string name;
    std::string description;
    std::vector<std::string> members;  // login names
};

// The seed: alice (1001, named alice's display name "wonder"), bob (1002) and carol (1003) as the
// session tests know them, then the users and groups given; every group is alice's.
std::string directorySeed(const std::vector<SeedUser>& users, const std::vector<SeedGroup>& groups);

class SendLinkTest : public zivratest::SignedInWindowTest {
protected:
    void TearDown() override;

    // Loads a seed of directorySeed and signs alice in again.
    void seedDirectory(const std::vector<SeedUser>& users, const std::vector<SeedGroup>& groups);
    // A folder in alice's root; its id (0 when the cloud refused it).
    int64_t makeFolder(const std::string& name);
    // A link of the folder through the program's share manager, changed to the role, code mode,
    // code and times (FILETIME; 0 none) given; the link as the server then answers it.
    ShareLinkNode makeLink(int64_t folderId, const std::string& role, const std::string& mode,
                           const std::string& code, int64_t effectiveAt, int64_t expireAt);
    Vessa::UIFileNode folderItem(int64_t folderId, const std::wstring& name);

    // Opens the dialog for the link and item, shown and pumped.
    Vessa::SendShareLinkDialog* open(const ShareLinkNode& link, const Vessa::UIFileNode& item);
    Vessa::SendShareLinkDialog* dialog() const { return dialog_.get(); }
    // The dialog's window is gone (closed with its result).
    bool dialogClosed() const;

    // ---- scripted modal windows ----
    // The next busy window runs its job to the end.
    void expectBusyWindow();
    // The next notice box is recorded (its text) and closed with OK.
    void expectNotice();
    const std::vector<std::wstring>& noticeTexts() const { return noticeTexts_; }
    // The installed text of a message key.
    std::wstring msg(const std::wstring& key) const { return messageText(L"MSGDESC", key); }

    // ---- the recipient edit ----
    // Types the text into the recipient edit and presses Enter; a search or resolution shows one
    // busy window.
    void enterRecipients(const std::wstring& text);
    std::wstring usersText() const;
    // Empties the recipient edit as the user leaves it (the placeholder comes back).
    void clearRecipientEdit();
    // The chip texts the chip list shows, in order.
    std::vector<std::wstring> chipTexts() const;
    int windowHeight() const;

    // ---- the cloud's side ----
    Json::Value mails();
    // The addresses of the journaled mails, in order.
    std::vector<std::string> mailedAddresses();
    // Requests of the mail route the client made.
    int mailRequests();

private:
    std::unique_ptr<Vessa::SendShareLinkDialog> dialog_;
    std::vector<std::wstring> noticeTexts_;
};

}  // namespace sharelinktest
