#pragma once
// The mail host: an application with inspectors (and the new-inspector event), a mail-item model
// (HTML body, user properties, saved and sent flags, attachments; Send and Close ask the item's
// sinks first, with Cancel by reference), compose, open saved and open received, the form regions
// registered for a message class (their manifest and storage asked of the add-in that supplies
// them, their named containers real child windows of the inspector), and the mails sent written
// into an outbox folder as files their recipients would read.
//
// Folders (Windows form, below the mail folder given at start): Outbox\<n>.eml for sent mails,
// Drafts\<id>.eml for mails saved unsent, with their user properties as X-Property headers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/PlugInterfaces.h"
#include "tools/plughosts/AddIns.h"
#include "tools/plughosts/HostFrame.h"
#include "tools/plughosts/HostObject.h"
#include "tools/plughosts/Protocol.h"

namespace plughosts {

struct MailRecord {
    std::wstring id;  // the draft's name once saved
    std::wstring to;
    std::wstring subject;
    std::wstring htmlBody;
    std::wstring messageClass = L"IPM.Note";
    struct Property {
        std::wstring name;
        Outlook::OlUserPropertyType type = Outlook::olText;
        std::wstring value;
    };
    std::vector<Property> properties;
    std::vector<std::wstring> attachments;  // paths
    bool saved = false;
    bool sent = false;
};

// The body a new mail starts with: a body tag with attributes, the first section and one empty
// paragraph, as the mail program's editor writes it.
std::wstring composeBody();

class MailInspector;

class MailHost {
public:
    MailHost(LANGID language, std::wstring mailFolder);
    ~MailHost();
    MailHost(const MailHost&) = delete;
    MailHost& operator=(const MailHost&) = delete;

    IDispatch* application() const;
    Answer handle(const Command& command);
    Answer start();
    Answer stop();
    // Inspectors by their number (from 1, in the order they opened); 0 in answers is none.
    Answer compose(const std::wstring& to, const std::wstring& subject);
    Answer openSaved(const std::wstring& id);
    Answer openReceived(const std::wstring& path);
    Answer send(int inspector);
    Answer close(int inspector, Outlook::OlInspectorClose mode);
    Answer describe(int inspector);
    Answer click(int inspector, const std::wstring& buttonId);
    // Composes, fills in and sends (or closes) count mails one after the other.
    Answer composeMany(long count, bool send);
    void dropApplication();

    MailInspector* inspector(int number) const;
    // The inspectors open now, in the order they opened.
    std::vector<Outlook::_Inspector*> openInspectors() const;
    // The inspector's window (null when it is closed or has none).
    HostFrame* window(int number) const;
    bool showWindows() const { return showWindows_; }
    void setShowWindows(bool on) { showWindows_ = on; }
    LANGID language() const { return language_; }
    AddIns& addIns() { return addIns_; }
    // Called by an inspector whose Close ran (through the model or the window).
    void closed(MailInspector* inspector);

private:
    Answer open(std::shared_ptr<MailRecord> record, bool compose);
    std::wstring folder(const wchar_t* name) const;
    bool writeMail(const MailRecord& record, const std::wstring& path, bool withProperties) const;
    bool readMail(const std::wstring& path, MailRecord& record) const;

    LANGID language_;
    std::wstring mailFolder_;
    IDispatch* application_ = nullptr;
    AddIns addIns_{L"Outlook"};
    std::map<int, std::unique_ptr<MailInspector>> inspectors_;
    int nextInspector_ = 1;
    int nextSent_ = 1;
    int nextDraft_ = 1;
    bool showWindows_ = false;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plughosts
