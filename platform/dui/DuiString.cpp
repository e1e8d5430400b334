/*
 * Implements a string over std::wstring and two untyped arrays, all with int indices and sizes.
 * Element access outside the range yields a zero character or null instead of failing, and
 * searches report -1 when nothing matches. The string's comparison operators all go through
 * Compare, and both format methods through formatWide. CStdPtrArray stores bare pointers without
 * owning what they point to, while CStdValArray stores copies of its elements as consecutive bytes
 * and works out positions from elementSize_.
 */
#include "platform/dui/DuiString.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/text/Text.h"

namespace DuiLib {

namespace {

// Tries ever larger buffers, 256, 1024, 4096 and so on up to 1048576 characters, until the text
// and its ending zero fit. A null format, or one that still fails at the last size, gives an empty
// string. The format goes to vswprintf unchanged, so its conversion rules apply to the arguments.
std::wstring formatWide(LPCTSTR format, va_list args) {
    if (format == nullptr) return std::wstring();
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // vswprintf uses up the list it is given, so each attempt needs a fresh copy of args.
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return std::wstring(buffer.data(), static_cast<size_t>(n));
        // vswprintf gives -1 both for a short buffer and for a bad format; stop growing at 1 MiB.
        if (buffer.size() >= (1u << 20)) return std::wstring();
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

CDuiString::CDuiString() = default;
CDuiString::CDuiString(TCHAR ch) : text_(1, ch) {}
CDuiString::CDuiString(const CDuiString& src) = default;
CDuiString::CDuiString(LPCTSTR text, int length) { Assign(text, length); }
CDuiString::CDuiString(const std::wstring& text) : text_(text) {}
CDuiString::~CDuiString() = default;

void CDuiString::Empty() { text_.clear(); }
int CDuiString::GetLength() const { return static_cast<int>(text_.size()); }
bool CDuiString::IsEmpty() const { return text_.empty(); }

// The index just past the last character also gives zero, so a scan that stops at zero ends there.
TCHAR CDuiString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? text_[static_cast<size_t>(index)] : L'\0';
}

void CDuiString::Append(LPCTSTR text) {
    if (text) text_ += text;
}

// A negative length takes the whole text and a larger one is cut to it: "hello" with 3 gives
// "hel", "hi" with 5 gives "hi". The text must end in a zero even when a length is given, because
// it is measured first.
void CDuiString::Assign(LPCTSTR text, int length) {
    if (text == nullptr) {
        text_.clear();
        return;
    }
    const size_t whole = std::wcslen(text);
    text_.assign(text, length < 0 ? whole : std::min(whole, static_cast<size_t>(length)));
}

// The pointer belongs to this string and holds only until the text changes or the string is
// destroyed.
LPCTSTR CDuiString::GetData() const { return text_.c_str(); }

// Replaces an existing character only; an index outside the text is ignored and never lengthens
// it.
void CDuiString::SetAt(int index, TCHAR ch) {
    if (index >= 0 && index < GetLength()) text_[static_cast<size_t>(index)] = ch;
}

CDuiString::operator LPCTSTR() const { return text_.c_str(); }

TCHAR CDuiString::operator[](int index) const { return GetAt(index); }

const CDuiString& CDuiString::operator=(const CDuiString& src) {
    text_ = src.text_;
    return *this;
}

const CDuiString& CDuiString::operator=(TCHAR ch) {
    text_.assign(1, ch);
    return *this;
}

const CDuiString& CDuiString::operator=(LPCTSTR text) {
    Assign(text);
    return *this;
}

CDuiString CDuiString::operator+(const CDuiString& src) const { return CDuiString(text_ + src.text_); }

CDuiString CDuiString::operator+(LPCTSTR text) const {
    CDuiString result(*this);
    result.Append(text);
    return result;
}

const CDuiString& CDuiString::operator+=(const CDuiString& src) {
    text_ += src.text_;
    return *this;
}

const CDuiString& CDuiString::operator+=(LPCTSTR text) {
    Append(text);
    return *this;
}

const CDuiString& CDuiString::operator+=(TCHAR ch) {
    text_ += ch;
    return *this;
}

bool CDuiString::operator==(LPCTSTR text) const { return Compare(text) == 0; }
bool CDuiString::operator!=(LPCTSTR text) const { return Compare(text) != 0; }
bool CDuiString::operator<=(LPCTSTR text) const { return Compare(text) <= 0; }
bool CDuiString::operator<(LPCTSTR text) const { return Compare(text) < 0; }
bool CDuiString::operator>=(LPCTSTR text) const { return Compare(text) >= 0; }
bool CDuiString::operator>(LPCTSTR text) const { return Compare(text) > 0; }

// Case-sensitive order by character value, reduced to -1, 0 or 1 because wcscmp promises only a
// sign. Null counts as empty text, so an empty string equals null in the operators above.
int CDuiString::Compare(LPCTSTR text) const {
    const int r = std::wcscmp(text_.c_str(), text ? text : L"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CDuiString::CompareNoCase(LPCTSTR text) const {
    const int r = StrCmpIW(text_.c_str(), text ? text : L"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Maps one character to one character by the current C locale, so the length never changes.
void CDuiString::MakeUpper() {
    for (wchar_t& c : text_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

void CDuiString::MakeLower() {
    for (wchar_t& c : text_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// substr cuts an overlong length by itself, so Left(10) of "abc" is "abc"; only negative values
// need the clamp.
CDuiString CDuiString::Left(int length) const {
    if (length < 0) length = 0;
    return CDuiString(text_.substr(0, static_cast<size_t>(length)));
}

// A negative length means up to the end. For "abcdef", Mid(2, 3) is "cde" and Mid(4, 9) is "ef".
CDuiString CDuiString::Mid(int position, int length) const {
    if (position < 0) position = 0;
    // substr throws for a start beyond the end, so such positions are answered here.
    if (position >= GetLength()) return CDuiString();
    if (length < 0) return CDuiString(text_.substr(static_cast<size_t>(position)));
    return CDuiString(text_.substr(static_cast<size_t>(position), static_cast<size_t>(length)));
}

CDuiString CDuiString::Right(int length) const {
    if (length <= 0) return CDuiString();
    // Keeps the subtraction below from wrapping. For "abcdef" and 2 the start is 6 - 2 = 4, which
    // gives "ef".
    if (length >= GetLength()) return *this;
    return CDuiString(text_.substr(text_.size() - static_cast<size_t>(length)));
}

int CDuiString::Find(TCHAR ch, int position) const {
    if (position < 0 || position > GetLength()) return -1;
    const size_t at = text_.find(ch, static_cast<size_t>(position));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

// A position equal to the length is allowed; there, only an empty search text matches, and the
// position itself comes back.
int CDuiString::Find(LPCTSTR text, int position) const {
    if (text == nullptr || position < 0 || position > GetLength()) return -1;
    const size_t at = text_.find(text, static_cast<size_t>(position));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(TCHAR ch) const {
    const size_t at = text_.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
    // An empty search text would match at every position, and the loop would not end.
    if (from == nullptr || *from == L'\0') return 0;
    // Copies are taken because from or to may point into text_, which changes during the loop.
    const std::wstring f(from), t(to ? to : L"");
    int count = 0;
    size_t at = 0;
    while ((at = text_.find(f, at)) != std::wstring::npos) {
        text_.replace(at, f.size(), t);
        // Continues behind the inserted text, so it is not searched again: replacing "a" with "aa"
        // in "aba" gives "aabaa" and a count of 2.
        at += t.size();
        ++count;
    }
    return count;
}

// The result is complete before text_ is overwritten, so an argument may point to this string's
// own text. On failure the old text is lost and 0 is returned.
int CDuiString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    text_ = formatWide(format, args);
    va_end(args);
    return GetLength();
}

// Works exactly as Format does, with the same size limit.
int CDuiString::SmallFormat(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    text_ = formatWide(format, args);
    va_end(args);
    return GetLength();
}

// ---- CStdPtrArray ----

CStdPtrArray::CStdPtrArray(int preallocate) {
    // Only reserves room; the array still starts with size 0.
    if (preallocate > 0) items_.reserve(static_cast<size_t>(preallocate));
}
CStdPtrArray::CStdPtrArray(const CStdPtrArray& src) = default;
CStdPtrArray::~CStdPtrArray() = default;
CStdPtrArray& CStdPtrArray::operator=(const CStdPtrArray& src) = default;

// Drops the pointers without freeing their targets, as Remove and a shrinking Resize do; whoever
// added them must release them.
void CStdPtrArray::Empty() { items_.clear(); }
// New slots are filled with null, and a negative size empties the array.
void CStdPtrArray::Resize(int size) { items_.resize(size > 0 ? static_cast<size_t>(size) : 0, nullptr); }
bool CStdPtrArray::IsEmpty() const { return items_.empty(); }

// Compares addresses, not contents, and gives the first index if an item was added twice.
int CStdPtrArray::Find(LPVOID item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item) return static_cast<int>(i);
    return -1;
}

bool CStdPtrArray::Add(LPVOID item) {
    items_.push_back(item);
    return true;
}

bool CStdPtrArray::SetAt(int index, LPVOID item) {
    if (index < 0 || index >= GetSize()) return false;
    items_[static_cast<size_t>(index)] = item;
    return true;
}

// With three items, indices 0 to 3 are valid, 3 meaning append; items from index on move up by
// one.
bool CStdPtrArray::InsertAt(int index, LPVOID item) {
    if (index == GetSize()) return Add(item);
    if (index < 0 || index > GetSize()) return false;
    items_.insert(items_.begin() + index, item);
    return true;
}

// Later items move down by one, so a forward loop must look at the same index again after a
// removal.
bool CStdPtrArray::Remove(int index) {
    if (index < 0 || index >= GetSize()) return false;
    items_.erase(items_.begin() + index);
    return true;
}

int CStdPtrArray::GetSize() const { return static_cast<int>(items_.size()); }
// The pointer goes stale once the array has to grow.
LPVOID* CStdPtrArray::GetData() { return items_.empty() ? nullptr : items_.data(); }

LPVOID CStdPtrArray::GetAt(int index) const {
    return index >= 0 && index < GetSize() ? items_[static_cast<size_t>(index)] : nullptr;
}

LPVOID CStdPtrArray::operator[](int index) const { return GetAt(index); }

// ---- CStdValArray ----

CStdValArray::CStdValArray(int elementSize, int preallocate)
    : elementSize_(elementSize > 0 ? elementSize : 1) {
    if (preallocate > 0) bytes_.reserve(static_cast<size_t>(preallocate) * static_cast<size_t>(elementSize_));
}
CStdValArray::~CStdValArray() = default;

void CStdValArray::Empty() { bytes_.clear(); }
bool CStdValArray::IsEmpty() const { return bytes_.empty(); }

// Copies elementSize_ raw bytes from data, which must point to at least that many. No constructor
// or destructor runs for an element, so the type must bear a plain byte copy.
bool CStdValArray::Add(LPCVOID data) {
    if (data == nullptr) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + elementSize_);
    return true;
}

bool CStdValArray::Remove(int index) {
    if (index < 0 || index >= GetSize()) return false;
    // With 8-byte elements, index 2 erases bytes 16 to 23.
    const size_t at = static_cast<size_t>(index) * static_cast<size_t>(elementSize_);
    bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(elementSize_)));
    return true;
}

// The constructor raises an element size below 1 to 1, so this never divides by zero.
int CStdValArray::GetSize() const {
    return static_cast<int>(bytes_.size() / static_cast<size_t>(elementSize_));
}
LPVOID CStdValArray::GetData() { return bytes_.empty() ? nullptr : bytes_.data(); }

// Returns a writable pointer into the storage, even from a const array; Add may move the bytes and
// Remove shifts them, so it should not be kept across either.
LPVOID CStdValArray::GetAt(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return const_cast<unsigned char*>(bytes_.data()) +
           static_cast<size_t>(index) * static_cast<size_t>(elementSize_);
}

LPVOID CStdValArray::operator[](int index) const { return GetAt(index); }

}  // namespace DuiLib
