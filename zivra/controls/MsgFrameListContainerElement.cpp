// What a message-centre row shows for each message type.
#include <vector>

#include "platform/dui/HtmlEscape.h"
#include "platform/text/Text.h"
#include "zivra/controls/PageRows.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

namespace {

const wchar_t* const kBlack = L"#000000";

// One argument of a sentence: its text and whether the rich text shows it bold.
struct SentencePart {
    std::wstring text;
    bool bold;
};

// Turns a role name from the message into the key of its display text. The match is exact and
// case-sensitive, and anything not listed, an empty role included, falls to the last key.
std::wstring roleKey(const std::string& role) {
    if (role == "admin") return L"teamSpace_auther";
    if (role == "manager") return L"teamSpace_manager";
    if (role == "editor") return L"teamSpace_editor";
    if (role == "viewer") return L"teamSpace_viewer";
    if (role == "previewer") return L"teamSpace_previewer";
    if (role == "uploader") return L"teamSpace_uploader";
    return L"teamSpace_uploadandview";
}

// Gives an image string that cuts a 20 by 20 square out of a strip: unread starts at the top, read
// 30 pixels down. The type picks the image file, the status the square; any other status gives an
// empty string.
std::wstring stateIcon(int status, int type) {
    const std::wstring file = type == MSG_TYPE_SYSTEM ? L"file='..\\Image\\ic_top_sys_messege_notice.png'"
                                                      : L"file='..\\Image\\ic_top_sys_messege_new.png'";
    if (status == MSG_STATUS_UNREAD) return file + L" source='0,0,20,20'";
    if (status == MSG_STATUS_READ) return file + L" source='0,30,20,50'";
    return std::wstring();
}

// Keeps the order and count of the parts, since the sentence's placeholders are filled by
// position. It runs once with rich on for the label and once with it off for the tooltip, where
// tags and escapes would show as characters.
std::vector<std::wstring> arguments(const std::vector<SentencePart>& parts, bool rich) {
    std::vector<std::wstring> filled;
    for (const SentencePart& part : parts) {
        // Names and titles come from other users and the server: escaped before they enter the
        // rich text, so that a name such as "{c #FF0000}" shows as written.
        const std::wstring shown = rich ? dui::escapeHtmlText(part.text) : part.text;
        // The tags go on after the escaping; the other way round the row's own font and colour
        // tags would be escaped too.
        filled.push_back(rich && part.bold ? makeRichText(true, shown, kBlack) : shown);
    }
    return filled;
}

// The sentence filled by the checked formatter: a format whose placeholders do not match the
// arguments shows as plain text instead of reading arguments that are not there.
std::wstring sentenceText(const LanguageHelper& language, const std::wstring& key,
                          const std::vector<std::wstring>& a) {
    // The category counts as an argument, so a system message has 2, a share 3 and a role change
    // 4. A type that needs a fifth needs a new case here, or its sentence comes out empty.
    switch (a.size()) {
        case 2:
            return language.getMsgDesc(key, a[0], a[1]);
        case 3:
            return language.getMsgDesc(key, a[0], a[1], a[2]);
        case 4:
            return language.getMsgDesc(key, a[0], a[1], a[2], a[3]);
        default:
            return std::wstring();
    }
}

}  // namespace

// Bold means font 13 and normal font 12, numbers the skin has to define: bold Ann in black becomes
// {f 13}{c #000000}Ann{/c}{/f}. The text goes in as it is, so the caller has to escape user text.
std::wstring makeRichText(bool bold, const std::wstring& text, const std::wstring& colour) {
    return std::wstring(L"{f ") + (bold ? L"13" : L"12") + L"}{c " + colour + L"}" + text + L"{/c}{/f}";
}

// Picks a category, a sentence key and the arguments by type, then fills the sentence twice, as
// rich text and as plain tooltip. A type without a case leaves the key empty: the tooltip stays
// empty and the text is just an empty pair of tags.
void formatMsgText(const MsgNode& message, std::wstring& text, std::wstring& tooltip) {
    text.clear();
    tooltip.clear();
    const LanguageHelper& language = processLanguage();
    const MsgParams& p = message.params;
    const std::wstring provider = zplat::utf8ToWide(message.providerName);
    const std::wstring node = zplat::utf8ToWide(p.nodeName);
    const std::wstring team = zplat::utf8ToWide(p.teamSpaceName);
    const std::wstring group = zplat::utf8ToWide(p.groupName);
    const bool file = p.nodeType == 1;
    std::wstring category;
    std::wstring sentence;
    std::vector<SentencePart> rest;
    // A lambda, so the role text is looked up only for the three types that name a role.
    const auto role = [&] { return SentencePart{language.getCommonText(roleKey(p.currentRole)), true}; };
    switch (message.type) {
        case MSG_TYPE_SHARE:
            category = L"msgFrame_share";
            sentence = file ? L"user_msg_share_file" : L"user_msg_share_folder";
            rest = {{provider, false}, {node, true}};
            break;
        case MSG_TYPE_DELETE_SHARE:
            category = L"msgFrame_share";
            sentence = file ? L"user_msg_cancel_share_file" : L"user_msg_cancel_share_folder";
            rest = {{provider, false}, {node, true}};
            break;
        case MSG_TYPE_TEAMSPACE_UPLOAD:
            category = L"msgFrame_team";
            sentence = L"user_msg_teamspace_upload";
            // The two languages' sentences name the team space and the item in opposite order.
            if (language.languageId == 2052) {
                rest = {{provider, false}, {team, true}, {node, true}};
            } else {
                rest = {{provider, false}, {node, true}, {team, true}};
            }
            break;
        case MSG_TYPE_TEAMSPACE_ADD_MEMBER:
        case MSG_TYPE_TEAMSPACE_DELETE_MEMBER:
        case MSG_TYPE_LEAVE_TEAMSPACE:
            category = L"msgFrame_team";
            sentence = message.type == MSG_TYPE_TEAMSPACE_ADD_MEMBER      ? L"user_msg_join_teamspace"
                       : message.type == MSG_TYPE_TEAMSPACE_DELETE_MEMBER ? L"user_msg_remove_from_teamspace"
                                                                          : L"user_msg_quit_teamspace";
            rest = {{provider, false}, {team, true}};
            break;
        case MSG_TYPE_GROUP_ADD_MEMBER:
        case MSG_TYPE_GROUP_DELETE_MEMBER:
        case MSG_TYPE_LEAVE_GROUP:
            category = L"msgFrame_group";
            sentence = message.type == MSG_TYPE_GROUP_ADD_MEMBER      ? L"user_msg_join_group"
                       : message.type == MSG_TYPE_GROUP_DELETE_MEMBER ? L"user_msg_remove_from_group"
                                                                      : L"user_msg_quit_group";
            rest = {{provider, false}, {group, true}};
            break;
        case MSG_TYPE_TEAMSPACE_ROLE_UPDATE:
            category = L"msgFrame_team";
            sentence = L"user_msg_teamspace_role_update";
            rest = {{provider, false}, {team, true}, role()};
            break;
        case MSG_TYPE_GROUP_ROLE_UPDATE:
            category = L"msgFrame_group";
            sentence = L"user_msg_group_role_update";
            rest = {{provider, false}, {group, true}, role()};
            break;
        case MSG_TYPE_SYSTEM:
            category = L"msgframe_system_msg";
            sentence = L"user_msg_system_announcement";
            rest = {{zplat::utf8ToWide(p.title), false}};
            break;
        case MSG_TYPE_NODE_RENAME:
            category = L"msgFrame_change";
            sentence = L"user_msg_change_teamspacefilename";
            rest = {{provider, false}, {zplat::utf8ToWide(p.nodeOldName), false}, {node, true}};
            break;
        case MSG_TYPE_NODE_ACL_UPDATE:
            category = L"msgFrame_share";
            sentence = L"user_msg_share_file_role_update";
            rest = {{provider, false}, {node, true}, role()};
            break;
        case MSG_TYPE_NODE_UPDATE:
            category = L"msgFrame_change";
            sentence = L"user_msg_change_teamspacefile";
            rest = {{provider, false}, {node, false}, {team, true}};
            break;
        default:
            break;
    }
    if (!sentence.empty()) {
        // The bracketed category goes in front as the first argument, so a shared file gives
        // three: category, provider, node name.
        std::vector<SentencePart> parts{{L"[" + language.getCommonText(category) + L"] ", true}};
        parts.insert(parts.end(), rest.begin(), rest.end());
        text = sentenceText(language, sentence, arguments(parts, true));
        tooltip = sentenceText(language, sentence, arguments(parts, false));
    }
    // Wraps the whole sentence, bold arguments with their own inner tags included, so that the
    // words between them get font 12 and black.
    text = makeRichText(false, text, kBlack);
}

// Fills the row's controls from message, which has to be set before, and skips a control the
// layout lacks. The casts are unchecked, so msgFrame_icon must be a button and msgFrame_info a
// label.
void MsgFrameListContainerElement::fillRow() {
    if (auto* icon = static_cast<DuiLib::CButtonUI*>(FindSubControl(L"msgFrame_icon"))) {
        icon->SetNormalImage(stateIcon(message.status, message.type).c_str());
        // Leads from the icon back to its row; the address holds only as long as the row lives.
        icon->SetTag(reinterpret_cast<UINT_PTR>(this));
    }
    std::wstring text;
    std::wstring tooltip;
    formatMsgText(message, text, tooltip);
    if (auto* info = static_cast<DuiLib::CLabelUI*>(FindSubControl(L"msgFrame_info"))) {
        // Without this the label would print the font and colour tags as characters.
        info->SetShowHtml(true);
        info->SetText(text.c_str());
        if (DuiLib::CControlUI* tip = FindSubControl(L"msgFrame_tooltip")) tip->SetToolTip(tooltip.c_str());
    }
    if (DuiLib::CControlUI* time = FindSubControl(L"msgFrame_time")) {
        const std::wstring when = formatTimeText(0, message.createdAt, processLanguage().languageId);
        time->SetText(when.c_str());
        time->SetToolTip(when.c_str());
    }
    const int type = message.type;
    // Only turns buttons on: one not shown here keeps the visibility it already had.
    const auto show = [this](const wchar_t* name, bool visible) {
        if (!visible) return;
        if (DuiLib::CControlUI* button = FindSubControl(name)) button->SetVisible(true);
    };
    // Plain numbers of message.type, to be kept in step with the MSG_TYPE values. Type 3 shows all
    // three buttons, 4 view and delete, 12 view alone, and 2 delete alone.
    show(L"msgFrame_view", type == 1 || type == 3 || type == 4 || type == 12 || type == 13 || type == 15);
    show(L"msgFrame_more", type == 1 || type == 3 || type == 13 || type == 15);
    show(L"msgFrame_delete", type != 12);
}

}  // namespace Vessa
