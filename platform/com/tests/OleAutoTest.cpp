// Automation values (BSTR, VARIANT, SAFEARRAY) and connection points with their sinks.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/ConnectionPoints.h"
#include "platform/com/OleAuto.h"

namespace {

// An IDispatch that counts its references and records the events it is called with.
class CountedSink : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // With answersEvents false the sink admits only to IUnknown and IDispatch, which makes a
        // connection point fall back to IDispatch.
        if (riid == IID_IUnknown || riid == IID_IDispatch || (answersEvents && riid == events)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes, so the count can be read after all others have let go; a value other than 1
    // at the end means a leaked or surplus reference.
    ULONG Release() override { return --refs; }  // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Records the DISPID first, then answers through the cancel argument, and runs onCall last, so
    // a callback already sees the call in the list.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        calls.push_back(id);
        // Arguments arrive in reverse, so rgvarg[0] is the last one declared, the place where the
        // tests pass cancel by reference.
        if (params->cArgs > 0 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) && cancel)
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        // The highest index holds the first declared argument. It is read as a BSTR without a look
        // at its type, so events with two or more arguments must start with a text.
        if (params->cArgs > 1) firstArgument = zplat::bstrText(params->rgvarg[params->cArgs - 1].bstrVal);
        if (onCall) onCall();
        return answer;
    }

    // The one reference stands for the test itself, which owns the object on its stack.
    std::atomic<ULONG> refs{1};
    bool answersEvents = true;
    IID events = IID_NULL;
    bool cancel = false;
    HRESULT answer = S_OK;
    std::vector<DISPID> calls;
    std::wstring firstArgument;
    std::function<void()> onCall;
};

// A source object with one connection point, as the hosts' objects keep them.
class Source : public IConnectionPointContainer {
public:
    // The point is given its container, and references taken on the point are counted by the
    // source, as the last check of the connection test shows.
    explicit Source(REFIID events) : point(this, events) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IConnectionPointContainer) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** list) override {
        return zplat::enumConnectionPoints({&point}, list);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** found) override {
        return zplat::findConnectionPoint({&point}, riid, found);
    }
    std::atomic<ULONG> refs{1};
    zplat::ConnectionPoint point;
};

// Must not be IID_IDispatch: the connection test asks for that id and expects to find no point.
constexpr IID kEvents = {0x0006302B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

TEST(OleAutoTest, TextsKeepTheirLengthZerosIncluded) {
    // Has no terminating zero, so it can only be passed on together with its length.
    const wchar_t withZero[] = {L'a', 0, L'b'};
    struct Case {
        const char* what;
        BSTR text;
        UINT length;
        std::wstring content;
    } cases[] = {
        {"plain", SysAllocString(L"Zivra 文件"), 8, L"Zivra 文件"},
        {"a zero inside", SysAllocStringLen(withZero, 3), 3, std::wstring(withZero, 3)},
        {"empty", SysAllocString(L""), 0, L""},
        {"null text is the empty text", nullptr, 0, L""},
    };
    for (Case& c : cases) {
        EXPECT_EQ(SysStringLen(c.text), c.length) << c.what;
        // The byte length leaves out the terminating zero: the first row has 8 characters, hence 8
        // * sizeof(wchar_t) bytes.
        EXPECT_EQ(SysStringByteLen(c.text), c.length * sizeof(wchar_t)) << c.what;
        EXPECT_EQ(zplat::bstrText(c.text), c.content) << c.what;
        // A null BSTR has a length of 0 but no storage, so there is no terminator to look at;
        // freeing it is allowed.
        if (c.text != nullptr) {
            EXPECT_EQ(c.text[c.length], L'\0') << c.what << ": always ended";
        }
        SysFreeString(c.text);
    }
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    BSTR text = SysAllocString(L"old");
    // Replaces the pointer and frees the old text, so a single SysFreeString remains due.
    ASSERT_TRUE(SysReAllocString(&text, L"longer text"));
    EXPECT_EQ(zplat::bstrText(text), L"longer text");
    SysFreeString(text);
}

TEST(OleAutoTest, CopiesOwnTheirTextsArraysAndReferences) {
    CountedSink object;
    VARIANT_BOOL flag = VARIANT_FALSE;
    // Three bytes counted from index 0; the marked one is the last, so a copy that is cut short
    // would show.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_NE(bytes, nullptr);
    static_cast<BYTE*>(bytes->pvData)[2] = 7;

    VARIANT text, dispatch, byRef, array;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The variant owns this text from here on, and VariantClear frees it below.
    text.bstrVal = SysAllocString(L"mail key");
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = &object;
    // VariantClear will release the pointer, so the variant needs a reference of its own; the
    // count is now 2.
    object.AddRef();
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_BOOL;
    byRef.pboolVal = &flag;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = bytes;

    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal) << "a text of its own";
    EXPECT_EQ(zplat::bstrText(copy.bstrVal), L"mail key");
    // Overwriting the text copy adds the copy's reference and takes the count from 2 to 3.
    ASSERT_EQ(VariantCopy(&copy, &dispatch), S_OK) << "the text copy is freed first";
    EXPECT_EQ(object.refs.load(), 3u);
    ASSERT_EQ(VariantCopy(&copy, &byRef), S_OK);
    // Copying over the dispatch value released it first, so the count falls from 3 back to 2.
    EXPECT_EQ(object.refs.load(), 2u);
    EXPECT_EQ(copy.pboolVal, &flag) << "by reference: the same storage";
    *copy.pboolVal = VARIANT_TRUE;
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Follows the pointer: the result holds the value itself and its type loses VT_BYREF, where
    // VariantCopy kept both.
    ASSERT_EQ(VariantCopyInd(&copy, &byRef), S_OK);
    EXPECT_EQ(copy.vt, VT_BOOL);
    EXPECT_EQ(copy.boolVal, VARIANT_TRUE);
    ASSERT_EQ(VariantCopy(&copy, &array), S_OK);
    // An array is copied with its data, so each variant can destroy its own.
    ASSERT_NE(copy.parray, bytes);
    EXPECT_EQ(static_cast<BYTE*>(copy.parray->pvData)[2], 7);

    // Clearing array also destroys bytes, so there must be no SafeArrayDestroy for it. Clearing
    // dispatch brings the object's count from 2 to 1.
    for (VARIANT* v : {&copy, &text, &dispatch, &byRef, &array}) EXPECT_EQ(VariantClear(v), S_OK);
    EXPECT_EQ(object.refs.load(), 1u);
    EXPECT_EQ(flag, VARIANT_TRUE) << "clearing a reference leaves what it points at";
    VARIANT odd;
    VariantInit(&odd);
    // Names no type a variant can hold; clearing it must report that and not guess what there is
    // to free.
    odd.vt = 0x0FFE;
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
}

// A row's source is its text when from is VT_BSTR and its number otherwise; the expected value is
// split between the two last fields in the same way.
TEST(OleAutoTest, ConversionsBetweenNumbersTextsAndBooleans) {
    struct Case {
        const char* what;
        VARTYPE from;
        LONG number;
        const wchar_t* text;
        VARTYPE to;
        HRESULT result;
        LONG expectNumber;
        const wchar_t* expectText;
    } cases[] = {
        {"number to text", VT_I4, -42, nullptr, VT_BSTR, S_OK, 0, L"-42"},
        {"text to number", VT_BSTR, 0, L"1033", VT_I4, S_OK, 1033, nullptr},
        {"text to boolean", VT_BSTR, 0, L"True", VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"boolean to text", VT_BOOL, VARIANT_FALSE, nullptr, VT_BSTR, S_OK, 0, L"False"},
        {"number to boolean", VT_I4, 3, nullptr, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"no number", VT_BSTR, 0, L"12ab", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty text", VT_BSTR, 0, L"", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"too big for 16 bits", VT_I4, 70000, nullptr, VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"negative to unsigned", VT_I4, -1, nullptr, VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Both variants are new for each row, so VT_EMPTY after a failure proves that the
        // conversion wrote nothing.
        zplat::Variant source;
        if (c.from == VT_BSTR) source.setText(c.text);
        else if (c.from == VT_BOOL) source.setBool(c.number != 0);
        else source.setInt(c.number);
        zplat::Variant result;
        EXPECT_EQ(VariantChangeType(result.get(), source.get(), 0, c.to), c.result) << c.what;
        if (FAILED(c.result)) {
            EXPECT_EQ(result->vt, VT_EMPTY) << c.what << ": nothing written";
            continue;
        }
        EXPECT_EQ(result->vt, c.to) << c.what;
        if (c.to == VT_BSTR) {
            EXPECT_EQ(zplat::bstrText(result->bstrVal), c.expectText) << c.what;
        } else if (c.to == VT_BOOL) {
            // VARIANT_TRUE is -1, so the row that converts 3 expects -1 and not 1 or 3.
            EXPECT_EQ(result->boolVal, c.expectNumber) << c.what;
        } else {
            // Reads 32 bits, which fits because VT_I4 is the only other target among the
            // succeeding rows. A succeeding VT_I2 row would need iVal.
            EXPECT_EQ(result->lVal, c.expectNumber) << c.what;
        }
    }
    zplat::Variant inPlace;
    inPlace.setInt(5);
    // Source and target are the same variant, so the number must be read before the target is
    // cleared.
    ASSERT_EQ(VariantChangeType(inPlace.get(), inPlace.get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(zplat::bstrText(inPlace->bstrVal), L"5");
}

TEST(OleAutoTest, ArraysKeepBoundsOrderAndOwnership) {
    // Each bound is the element count followed by the lowest index.
    SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 0}};  // [1..2][0..2]
    SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(SafeArrayGetDim(grid), 2u);
    LONG low = 0, high = 0;
    // Dimensions are numbered from 1, which is why asking for the third of two fails below.
    ASSERT_EQ(SafeArrayGetLBound(grid, 1, &low), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(grid, 1, &high), S_OK);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 2);
    ASSERT_EQ(SafeArrayGetUBound(grid, 2, &high), S_OK);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(SafeArrayGetLBound(grid, 3, &low), DISP_E_BADINDEX);
    for (LONG i = 1; i <= 2; ++i) {
        for (LONG j = 0; j <= 2; ++j) {
            LONG at[] = {i, j};
            // The value spells its own position, so 12 is the cell [1, 2] and the memory order can
            // be read off directly.
            LONG value = i * 10 + j;
            ASSERT_EQ(SafeArrayPutElement(grid, at, &value), S_OK);
        }
    }
    // The first index runs from 1 to 2, so 3 is just past its end.
    LONG outside[] = {3, 0};
    LONG value = 0;
    EXPECT_EQ(SafeArrayPutElement(grid, outside, &value), DISP_E_BADINDEX);
    // The leftmost index runs fastest in memory.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(grid, &data), S_OK);
    const LONG* cells = static_cast<const LONG*>(data);
    // A cell lies at (i - 1) + 2 * j: the value 21, at [2, 1], has offset 3 and so comes fourth.
    EXPECT_EQ((std::vector<LONG>(cells, cells + 6)), (std::vector<LONG>{10, 20, 11, 21, 12, 22}));
    // Access locks the array, and a refused destroy leaves it whole, so it can be unlocked and
    // destroyed properly afterwards.
    EXPECT_EQ(SafeArrayDestroy(grid), DISP_E_ARRAYISLOCKED) << "its data is still in use";
    ASSERT_EQ(SafeArrayUnaccessData(grid), S_OK);
    EXPECT_EQ(SafeArrayDestroy(grid), S_OK);

    // Texts and references are copied in and out, and freed with the array.
    CountedSink object;
    // Only the first of the two elements is filled; the other stays a null text, which destroying
    // the array has to accept.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    zplat::Bstr name(L"b.docx");
    LONG first[] = {0};
    // Texts and interface pointers are passed as themselves, while the numbers above were passed
    // by address.
    ASSERT_EQ(SafeArrayPutElement(texts, first, name.get()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(objects, first, static_cast<IDispatch*>(&object)), S_OK);
    EXPECT_EQ(object.refs.load(), 2u);
    BSTR back = nullptr;
    // Getting an element takes the address of the BSTR, unlike putting one, and the caller must
    // free the copy it receives.
    ASSERT_EQ(SafeArrayGetElement(texts, first, &back), S_OK);
    EXPECT_NE(back, name.get());
    EXPECT_EQ(zplat::bstrText(back), L"b.docx");
    SysFreeString(back);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
    // The test, the array and its copy hold one reference each; destroying the two arrays brings
    // the count back to 1.
    EXPECT_EQ(object.refs.load(), 3u);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_DISPATCH);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
    EXPECT_EQ(object.refs.load(), 1u);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr) << "no array of a type it cannot hold";
}

TEST(OleAutoTest, ConnectionPointsCallTheirSinksAndCarryCancel) {
    Source source(kEvents);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(source.FindConnectionPoint(kEvents, &point), S_OK);
    // Starts as a non-null value to show that a failed search clears it.
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(source.FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);

    // These are destroyed before source, which was declared earlier, so each must be unadvised by
    // the end or the point would keep a pointer to a dead sink.
    CountedSink first, second, plain;
    first.events = kEvents;
    second.events = kEvents;
    plain.answersEvents = false;  // reached through IDispatch
    DWORD a = 0, b = 0, c = 0;
    ASSERT_EQ(point->Advise(&first, &a), S_OK);
    ASSERT_EQ(point->Advise(&second, &b), S_OK);
    ASSERT_EQ(point->Advise(&plain, &c), S_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(first.refs.load(), 2u) << "the point holds each sink once";
    EXPECT_EQ(source.point.advisedCount(), 3u);

    // Cancel by reference: a sink's answer reaches the source.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BYREF | VT_BOOL;
    argument.pboolVal = &cancel;
    // Only the second sink sets the flag; the others must neither reset it nor be skipped because
    // of it.
    second.cancel = true;
    EXPECT_EQ(source.point.fire(0xF005, {argument}), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_EQ(first.calls, (std::vector<DISPID>{0xF005}));
    // This sink refused the events' own interface and still gets the call through IDispatch.
    EXPECT_EQ(plain.calls, (std::vector<DISPID>{0xF005}));

    // Arguments reach the sink last first; a sink that drops another inside an event: that one is
    // not called; a failing sink does not keep the others from their call.
    zplat::Bstr doc(L"doc");
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    // Borrowed from doc, which frees it; clearing name as well would free the text twice.
    name.bstrVal = doc.get();
    // Works because sinks are called in the order they were advised: the first removes the second
    // before its turn comes.
    first.onCall = [&] { point->Unadvise(b); };
    first.answer = E_FAIL;
    // The first sink's error is the result although plain, called after it, succeeds.
    EXPECT_EQ(source.point.fire(6, {name, argument}), E_FAIL);
    EXPECT_EQ(first.firstArgument, L"doc");
    // Still the one call from the first event, while plain has by now received both.
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(plain.calls.size(), 2u);
    first.onCall = nullptr;

    IEnumConnections* list = nullptr;
    ASSERT_EQ(point->EnumConnections(&list), S_OK);
    CONNECTDATA seen[3];
    ULONG fetched = 0;
    // Three are asked for and two are left, so the answer is S_FALSE with the count in fetched;
    // the dropped cookie b is not among them.
    EXPECT_EQ(list->Next(3, seen, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(seen[0].dwCookie, a);
    EXPECT_EQ(seen[1].dwCookie, c);
    // Each entry handed out carries a reference for the caller; without this the final counts
    // would be too high.
    for (ULONG i = 0; i < fetched; ++i) seen[i].pUnk->Release();
    list->Release();
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(source.EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* listed[2] = {};
    // Asking for one more than there is shows the end of the list, again as S_FALSE.
    EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    IID listedEvents{};
    listed[0]->GetConnectionInterface(&listedEvents);
    EXPECT_TRUE(listedEvents == kEvents);
    listed[0]->Release();
    points->Release();

    // The first sink already used up this cookie during the event, so it names no connection now.
    EXPECT_EQ(point->Unadvise(b), CONNECT_E_NOCONNECTION);
    source.point.refuseAdvise(E_FAIL);
    // A non-zero start shows that a refused Advise sets the cookie to 0. It must not keep the sink
    // either: second ends at one reference.
    DWORD refused = 9;
    EXPECT_EQ(point->Advise(&second, &refused), E_FAIL);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(point->Unadvise(a), S_OK);
    EXPECT_EQ(point->Unadvise(c), S_OK);
    EXPECT_EQ(first.refs.load(), 1u);
    EXPECT_EQ(second.refs.load(), 1u);
    EXPECT_EQ(plain.refs.load(), 1u);
    // Gives back the reference from FindConnectionPoint, the last one held on the source besides
    // its own.
    point->Release();
    EXPECT_EQ(source.refs.load(), 1u) << "the point's references were the source's";
}

}  // namespace
