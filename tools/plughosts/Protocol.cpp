/*
 * Carries commands and answers as lines of text between standard input, a handler and standard
 * output. CommandLoop::run reads input on a second thread and posts the lines to an invisible
 * window, so that the handler runs on the thread with the message loop; the answer is printed as
 * one line. Words are separated by blanks and fields by "=", so encode and decode keep those
 * characters out of the values. parseAnswer is the reverse of Answer::line, for whoever reads the
 * answers. Heap strings travel with the posted messages and belong to the receiver.
 */
#include "tools/plughosts/Protocol.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/dui/PaintManager.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"

namespace plughosts {

namespace {

constexpr UINT kLineMessage = WM_APP + 0x79;
constexpr UINT kEndMessage = WM_APP + 0x7A;
const wchar_t kWindowClass[] = L"ZivraPlugHostCommands";

// Bytes from 0x80 up count as plain, so UTF-8 text passes through unescaped.
bool plain(unsigned char c) { return c > 0x20 && c != '%' && c != '=' && c != 0x7F; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Works on bytes: "a b=c" becomes "a%20b%3Dc". Line ends are escaped too, which keeps an answer on
// one line.
std::string encode(const std::string& value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string encode(const std::wstring& value) { return encode(zplat::wideToUtf8(value)); }

// An escape that is cut short or not hexadecimal is kept as text, so "100%" stays "100%". The text
// is passed over once: "%2541" becomes "%41" and not "A".
std::string decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring decodeWide(const std::string& text) { return zplat::utf8ToWide(decode(text)); }

std::string Command::arg(size_t i, const std::string& fallback) const {
    return i < args.size() ? args[i] : fallback;
}

std::wstring Command::wide(size_t i, const std::wstring& fallback) const {
    return i < args.size() ? zplat::utf8ToWide(args[i]) : fallback;
}

// Base 0 accepts decimal, 0x and leading-zero octal numbers. The whole argument has to be a
// number: "12x" gives the fallback, and so does an empty one, which strtoll would read as 0.
long long Command::number(size_t i, long long fallback) const {
    if (i >= args.size() || args[i].empty()) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(args[i].c_str(), &end, 0);
    return end != nullptr && *end == '\0' ? value : fallback;
}

// Splits first and decodes afterwards, so an escaped blank stays inside its argument: "open
// a%20b.docx" has the one argument "a b.docx". The verb is not decoded. Treating "\r" as a blank
// drops it from lines that end in CRLF.
Command parseCommand(const std::string& line) {
    Command command;
    size_t i = 0;
    bool first = true;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i == start) break;
        const std::string word = line.substr(start, i - start);
        if (first) {
            command.verb = word;
            first = false;
        } else {
            command.args.push_back(decode(word));
        }
    }
    return command;
}

// Appends without looking for the key; if a key is set twice, both go into the line and AnswerLine
// finds the first.
Answer& Answer::set(const std::string& key, const std::string& value) {
    fields_.emplace_back(key, value);
    return *this;
}

Answer& Answer::set(const std::string& key, const std::wstring& value) {
    return set(key, zplat::wideToUtf8(value));
}

Answer& Answer::hr(const std::string& key, long value) {
    char text[16];
    // The cast keeps the low 32 bits, so a negative E_FAIL prints as 0x80004005.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return set(key, std::string(text));
}

std::string Answer::line() const {
    std::string out = ok_ ? "ok" : "error";
    for (const auto& field : fields_) out += " " + encode(field.first) + "=" + encode(field.second);
    return out;
}

// A missing key and an empty value both give an empty string; has tells them apart.
std::string AnswerLine::operator[](const std::string& key) const {
    for (const auto& field : fields) {
        if (field.first == key) return field.second;
    }
    return std::string();
}

bool AnswerLine::has(const std::string& key) const {
    for (const auto& field : fields) {
        if (field.first == key) return true;
    }
    return false;
}

AnswerLine parseAnswer(const std::string& line) {
    AnswerLine answer;
    const Command words = parseCommand(line);
    // Only the verb is used from here; the loop below splits the line again for the fields.
    answer.ok = words.verb == "ok";
    // The fields were split before decoding, so "=" inside a value stays inside it.
    size_t i = 0;
    bool first = true;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i == start) break;
        const std::string word = line.substr(start, i - start);
        if (first) {
            first = false;
            continue;
        }
        // The first "=" ends the key. A word without one becomes a key with an empty value.
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            answer.fields.emplace_back(decode(word), std::string());
        } else {
            answer.fields.emplace_back(decode(word.substr(0, equals)), decode(word.substr(equals + 1)));
        }
    }
    return answer;
}

CommandLoop::CommandLoop(Handler handler) : handler_(std::move(handler)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CommandLoop::procedure;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    // Passing this lets procedure store the loop in the window at WM_NCCREATE, before any line can
    // be posted.
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
}

CommandLoop::~CommandLoop() {
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

LRESULT CommandLoop::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null for messages that come before WM_NCCREATE; these go to the default handling.
    auto* loop = reinterpret_cast<CommandLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop != nullptr && message == kLineMessage) {
        std::string* line = reinterpret_cast<std::string*>(lParam);
        loop->onLine(*line);
        delete line;
        return 0;
    }
    if (loop != nullptr && message == kEndMessage) {
        loop->quit_ = true;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Lines still queued after quit are ignored, and a blank line gets no answer.
void CommandLoop::onLine(const std::string& line) {
    if (quit_) return;
    const Command command = parseCommand(line);
    if (command.verb.empty()) return;
    bool quit = false;
    const Answer answer = handler_(command, quit);
    std::printf("%s\n", answer.line().c_str());
    // Output to a pipe is buffered, so without the flush the other side could wait for an answer
    // already written. It also sends the answer to the quitting command before the loop ends.
    std::fflush(stdout);
    if (quit) {
        quit_ = true;
        PostQuitMessage(0);
    }
}

// Returns 0 after a normal end and 1 if the wake pipe cannot be made; firstLine has been printed
// in both cases.
int CommandLoop::run(const std::string& firstLine) {
    std::printf("%s\n", firstLine.c_str());
    std::fflush(stdout);
    int wake[2] = {-1, -1};
    if (pipe(wake) != 0) return 1;
    const HWND target = window_;
    // Input is read here, lines are handed to the UI thread; the pipe ends the reader at quit.
    std::thread reader([target, stop = wake[0]] {
        std::string pending;
        char buffer[4096];
        for (;;) {
            // Waits on the input and the wake pipe together, because a plain read could not be
            // ended from the other thread.
            pollfd fds[2] = {{0, POLLIN, 0}, {stop, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return;
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;
            // A read may end in the middle of a line, so the rest is kept: "sta" followed by
            // "rt\nstop\n" posts "start" and then "stop".
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                PostMessageW(target, kLineMessage, 0,
                             reinterpret_cast<LPARAM>(new std::string(pending.substr(0, end))));
                pending.erase(0, end + 1);
            }
        }
        // Input has ended. Lines posted earlier are ahead of this message in the queue and are
        // answered first.
        PostMessageW(target, kEndMessage, 0, 0);
    });
    DuiLib::CPaintManagerUI::MessageLoop();
    const char stop = 1;
    // Wakes the reader from its endless poll; without this byte the join would hang while input
    // stays open.
    ssize_t written = write(wake[1], &stop, 1);
    (void)written;
    reader.join();
    MSG left;
    // Runs after the join, when no further line can be posted, and frees the strings the loop no
    // longer took. The pipe is closed later still, as the reader was polling it.
    while (PeekMessageW(&left, target, kLineMessage, kLineMessage, PM_REMOVE)) {
        delete reinterpret_cast<std::string*>(left.lParam);  // lines after the end go unanswered
    }
    close(wake[0]);
    close(wake[1]);
    return 0;
}

}  // namespace plughosts
