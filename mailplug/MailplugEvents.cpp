/*
 * Follows each open mail through the mail program's events and ties it to its upload window. A new
 * inspector gets a wrapper, whose Startup finds or makes the mail's key and attaches one sink to
 * the inspector and one to the item; the wrapper then enters the map under that key. Other code
 * looks up wrapper and window by key each time and does not keep pointers. The inspector's close
 * event removes and deletes the wrapper. Sinks can be asked to go while their own handler runs, so
 * Invoke delays the deletion.
 */
#include "mailplug/MailplugEvents.h"

#include "filemenu/shared/PluginUtility.h"
#include "mailplug/AddinState.h"
#include "mailplug/MailplugFrame.h"
#include "mailplug/MailplugThriftClient.h"
#include "platform/com/OleAuto.h"
#include "platform/dui/Menu.h"
#include "platform/messages/Window.h"
#include "platform/win/Handle.h"

namespace VessaMailplug {

// The key is saved in the mail under this name. Under another name, mails already marked would not
// be recognised and would get a new key.
const wchar_t kMailKeyProperty[] = L"TransTaskGroupId";

namespace {

// The result carries its own reference, which the caller must release; null in gives null out.
template <class T>
T* queryAs(IUnknown* object, const IID& iid) {
    T* result = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&result)))) return nullptr;
    return result;
}

// Returns a reference the caller must release, or null when the mail has no such property.
Outlook::UserProperty* findKeyProperty(Outlook::_MailItem* item) {
    Outlook::UserProperties* properties = nullptr;
    if (FAILED(item->get_UserProperties(&properties)) || properties == nullptr) return nullptr;
    zplat::Variant custom;
    // Restricts the search to custom properties, so a built-in field cannot be found instead.
    custom->vt = VT_BOOL;
    custom->boolVal = VARIANT_TRUE;
    Outlook::UserProperty* property = nullptr;
    if (FAILED(properties->Find(zplat::Bstr(kMailKeyProperty).get(), *custom.get(), &property))) property = nullptr;
    properties->Release();
    return property;
}

// The VT_BYREF | VT_BOOL Cancel argument of an item event, or null.
VARIANT_BOOL* cancelArgument(DISPPARAMS* params) {
    if (params == nullptr || params->cArgs < 1) return nullptr;
    // Arguments are stored in reverse order, so element 0 is the last one; for the close and send
    // events Cancel is the only one.
    VARIANT& cancel = params->rgvarg[0];
    return cancel.vt == (VT_BYREF | VT_BOOL) ? cancel.pboolVal : nullptr;
}

}  // namespace

// ---- the event sink ----

EventSink::EventSink(const IID& events) : events_(events) {}

// Derived destructors detach before they release their source, which makes this call a no-op for
// them. It covers sinks that do not.
EventSink::~EventSink() { detach(); }

HRESULT EventSink::advise(IUnknown* source) {
    // Already connected: a second Advise would overwrite the cookie, and the first connection
    // could no longer be ended.
    if (point_ != nullptr) return S_OK;
    auto* container = queryAs<IConnectionPointContainer>(source, IID_IConnectionPointContainer);
    if (container == nullptr) return E_NOINTERFACE;
    IConnectionPoint* point = nullptr;
    HRESULT hr = container->FindConnectionPoint(events_, &point);
    container->Release();
    if (FAILED(hr) || point == nullptr) return FAILED(hr) ? hr : E_FAIL;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie_);
    if (FAILED(hr)) {
        point->Release();
        return hr;
    }
    // Stored only after Advise succeeded, so a non-null point_ means that cookie_ is valid.
    // detach() depends on this.
    point_ = point;
    return S_OK;
}

// Can be called any number of times. Handlers detach early, and the destructor then finds nothing
// to do.
void EventSink::detach() {
    if (point_ == nullptr) return;
    point_->Unadvise(cookie_);
    point_->Release();
    point_ = nullptr;
}

HRESULT EventSink::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // Accepts the event interface given to the constructor, so one class serves every kind of
    // source. No reference is added here: a sink ends by an explicit delete or by its own request.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT EventSink::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) *count = 0;
    return S_OK;
}

HRESULT EventSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    // Handlers can nest, because a message box shown in one lets further events in. If the inner
    // call at depth 2 asks for deletion, it returns to depth 1 and the object stays; it goes when
    // the outer call reaches 0.
    ++depth_;
    try {
        onEvent(member, params);
    } catch (...) {
        // A handler's failure ends it quietly: the mail program never sees it.
    }
    // Reached after an exception too, since the catch swallows it; otherwise the depth would never
    // return to 0.
    --depth_;
    // Must remain the last use of the object, so the return value is a constant.
    if (depth_ == 0 && deleteWhenDone_) delete this;
    return S_OK;
}

// ---- the inspectors ----

InspectorsEventsSink::InspectorsEventsSink(Outlook::_Inspectors* inspectors)
    : EventSink(Outlook::DIID_InspectorsEvents), inspectors_(inspectors) {
    // The reference is kept for as long as the sink lives and is released in the destructor.
    if (inspectors_ != nullptr) {
        inspectors_->AddRef();
        advise(inspectors_);
    }
}

InspectorsEventsSink::~InspectorsEventsSink() {
    // Events are stopped before the collection is let go.
    detach();
    if (inspectors_ != nullptr) inspectors_->Release();
}

// Handles only the new-inspector event, which has one argument. The wrapper made here belongs to
// the map once it is registered.
void InspectorsEventsSink::onEvent(DISPID member, DISPPARAMS* params) {
    if (member != Outlook::DISPID_NewInspector || params == nullptr || params->cArgs != 1) return;
    auto* inspector = queryAs<Outlook::_Inspector>(params->rgvarg[0].pdispVal, Outlook::IID__Inspector);
    if (inspector == nullptr) return;
    auto* wrapper = new MailItemInspectorWrapper(inspector);
    inspector->Release();
    // Fails for items that are no mail, such as an appointment; those windows are not tracked.
    if (FAILED(wrapper->Startup())) {
        delete wrapper;
        return;
    }
    if (!mailWrappers().emplace(wrapper->key(), wrapper).second) delete wrapper;  // the first stays
}

// ---- one inspector ----

InspectorEvents_10Sink::InspectorEvents_10Sink(Outlook::_Inspector* inspector, std::wstring key)
    : EventSink(Outlook::DIID_InspectorEvents_10), inspector_(inspector), key_(std::move(key)) {
    inspector_->AddRef();
}

InspectorEvents_10Sink::~InspectorEvents_10Sink() {
    detach();
    inspector_->Release();
}

// Ends the tracking of one mail window. The window lookup must come before the wrapper is erased,
// since it goes through the map.
void InspectorEvents_10Sink::onEvent(DISPID member, DISPPARAMS*) {
    if (member != Outlook::DISPID_InspectorClose) return;
    // Only requests the deletion; Invoke carries it out after this handler returns, so the members
    // can still be used below.
    deleteWhenDone();
    if (Outlook::_MailItem* item = mailItemOf(inspector_)) {
        // Starts as saved, so if the query fails the uploads are kept and not cancelled.
        VARIANT_BOOL saved = VARIANT_TRUE;
        item->get_Saved(&saved);
        item->Release();
        MailplugFrame* window = windowOf(key_);
        // An unsaved mail takes its unfinished uploads and its rows with it; a saved one keeps both
        // for when it is opened again.
        if (saved == VARIANT_FALSE && window != nullptr && isServiceAvailable()) window->cancelPendingUploads();
    }
    detach();
    auto found = mailWrappers().find(key_);
    if (found != mailWrappers().end()) {
        // The pointer is taken before erase makes the iterator invalid, and the entry goes before
        // the object does, so a lookup during destruction finds nothing.
        MailItemInspectorWrapper* wrapper = found->second;
        mailWrappers().erase(found);
        delete wrapper;
    }
}

// ---- one mail item ----

ItemEvents_10Sink::ItemEvents_10Sink(Outlook::_MailItem* item, std::wstring key)
    : EventSink(Outlook::DIID_ItemEvents_10), item_(item), key_(std::move(key)) {
    item_->AddRef();
}

ItemEvents_10Sink::~ItemEvents_10Sink() {
    detach();
    item_->Release();
}

// Makes sure that the mail carries its key and only then subscribes, so an item whose key could
// not be stored raises no events here.
HRESULT ItemEvents_10Sink::attach() {
    if (advised()) return S_OK;
    // Counts as unsent if the query fails, so the mail is then marked and followed.
    VARIANT_BOOL sent = VARIANT_FALSE;
    item_->get_Sent(&sent);
    if (sent != VARIANT_FALSE) return S_OK;  // a sent or received mail is left as it is
    // An existing key is kept. It equals key_, because MailItemInspectorWrapper::Startup read it
    // from this mail first.
    if (Outlook::UserProperty* property = findKeyProperty(item_)) {
        property->Release();
    } else {
        Outlook::UserProperties* properties = nullptr;
        if (FAILED(item_->get_UserProperties(&properties)) || properties == nullptr) return E_FAIL;
        zplat::Variant addToFolder, displayFormat;
        addToFolder->vt = VT_BOOL;
        // Keeps the property on this item without adding it to the folder's fields.
        addToFolder->boolVal = VARIANT_FALSE;
        displayFormat->vt = VT_I4;
        displayFormat->lVal = 1;
        Outlook::UserProperty* added = nullptr;
        const HRESULT hr = properties->Add(zplat::Bstr(kMailKeyProperty).get(), Outlook::olText, *addToFolder.get(),
                                           *displayFormat.get(), &added);
        properties->Release();
        if (FAILED(hr) || added == nullptr) return FAILED(hr) ? hr : E_FAIL;
        zplat::Variant value;
        value.setText(key_);
        const HRESULT put = added->put_Value(*value.get());
        added->Release();
        if (FAILED(put)) return put;
    }
    return advise(item_);
}

void ItemEvents_10Sink::onEvent(DISPID member, DISPPARAMS* params) {
    VARIANT_BOOL* cancel = cancelArgument(params);
    // Events without a by-reference boolean are dropped here, before their ids are compared.
    if (cancel == nullptr) return;
    if (member == Outlook::DISPID_ItemClose) onClose(cancel);
    if (member == Outlook::DISPID_ItemSend) onSend(cancel);
}

// Asks the user only when the service runs and the window has files without a link. Otherwise, as
// long as the wrapper is registered, the sink ends without a question.
void ItemEvents_10Sink::onClose(VARIANT_BOOL* cancel) {
    const bool available = isServiceAvailable();
    MailplugFrame* window = windowOf(key_);
    if (available && window != nullptr && !window->isAllLinked()) {
        if (showMessage(L"outlook_msg_close_notice", MB_OKCANCEL) == IDCANCEL) {
            *cancel = VARIANT_TRUE;
            // The mail stays open, so the sink must stay attached to see the next attempt to close
            // it.
            return;
        }
    } else if (available && wrapperOf(key_) == nullptr) {
        return;
    }
    detach();
    deleteWhenDone();
}

void ItemEvents_10Sink::onSend(VARIANT_BOOL* cancel) {
    MailplugFrame* window = windowOf(key_);
    // Without an upload window or a running service the send goes through unasked.
    if (window == nullptr || !isServiceAvailable()) return;
    if (!window->isAllLinked() && showMessage(L"outlook_msg_send_notice", MB_OKCANCEL) == IDCANCEL) {
        *cancel = VARIANT_TRUE;
        return;
    }
    // Reached when every file is linked or the user chose to send anyway; uploads still unfinished
    // would have no mail left to go into.
    window->cancelPendingUploads();
}

// ---- the form region ----

FormRegion::FormRegion() = default;

FormRegion::~FormRegion() {
    // Already null if the region's close event came first, because that sink deletes itself.
    delete sink_;
    if (region_ != nullptr) region_->Release();
}

FormRegion::FormRegionEventsSink::FormRegionEventsSink(FormRegion* owner)
    : EventSink(Outlook::DIID_FormRegionEvents), owner_(owner) {}

void FormRegion::FormRegionEventsSink::onEvent(DISPID member, DISPPARAMS*) {
    if (member != Outlook::DISPID_FormRegionClose) return;
    detach();
    // The owner forgets the sink before it goes, so the FormRegion destructor does not delete it a
    // second time.
    owner_->regionClosed();
    deleteWhenDone();
}

void FormRegion::regionClosed() { sink_ = nullptr; }

// Finds the place for the upload window inside the form and creates it there. On any failure it
// returns -1 and leaves the cleanup of region and sink to the destructor.
int FormRegion::init(InspectorWrapper*, Outlook::_FormRegion* region, const std::wstring& key) {
    if (region == nullptr) return -1;
    region_ = region;
    region_->AddRef();
    // Stored before advise is tried, so the destructor frees it if that fails.
    sink_ = new FormRegionEventsSink(this);
    if (FAILED(sink_->advise(region_))) return -1;
    IDispatch* form = nullptr;
    region_->get_Form(&form);
    auto* userForm = queryAs<MSForms::_UserForm>(form, MSForms::IID__UserForm);
    if (form != nullptr) form->Release();
    MSForms::Controls* controls = nullptr;
    if (userForm != nullptr) {
        userForm->get_Controls(&controls);
        userForm->Release();
    }
    MSForms::IControl* container = nullptr;
    if (controls != nullptr) {
        // Must match the name of a control in the form; its window becomes the parent. A null at
        // any step along this chain falls through to the single parent check below.
        controls->_GetItemByName(zplat::Bstr(L"ProgressContainer").get(), &container);
        controls->Release();
    }
    HWND parent = nullptr;
    if (container != nullptr) {
        container->_GethWnd(&parent);
        container->Release();
    }
    if (parent == nullptr) return -1;
    // The callback copies the key, as it outlives this call. It looks the mail up again on each
    // write, so it does nothing once the wrapper is gone.
    auto* frame = new MailplugFrame(key, [key](const MailLinks& links) { return writeLinksParagraph(key, links); });
    HWND made = frame->Create(parent, L"MailplugFrame", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                              0, 0, 0, 0);
    if (made == nullptr) {
        delete frame;  // never became a window, so it never deletes itself
        return -1;
    }
    // Both are set together: the frame pointer may be used only while the handle still names a
    // window, as window() checks.
    frame_ = frame;
    frameWindow_ = made;
    frame->ShowWindow(true, true);
    return 0;
}

MailplugFrame* FormRegion::window() const {
    // The window deletes itself when it is destroyed; its handle tells whether it still lives.
    return frameWindow_ != nullptr && IsWindow(frameWindow_) ? frame_ : nullptr;
}

// ---- the wrappers ----

InspectorWrapper::InspectorWrapper(Outlook::_Inspector* inspector) : inspector_(inspector) {
    if (inspector_ != nullptr) inspector_->AddRef();
}

InspectorWrapper::~InspectorWrapper() {
    if (inspector_ != nullptr) inspector_->Release();
}

// Gives the wrapper a key and attaches the inspector's sink. A second call succeeds without doing
// anything.
HRESULT InspectorWrapper::Startup() {
    if (started_) return S_OK;
    if (inspector_ == nullptr) return E_POINTER;
    // A key set beforehand by the derived Startup is kept; a new one is made only for a mail that
    // has none.
    if (key_.empty()) key_ = plugin::createGuid();
    if (key_.empty()) return E_FAIL;
    auto* sink = new InspectorEvents_10Sink(inspector_, key_);
    const HRESULT hr = sink->attach();
    if (FAILED(hr)) {
        delete sink;
        return hr;
    }
    // Held only so that the derived Startup can undo this step if the item's sink fails.
    inspectorSink_ = sink;
    started_ = true;
    return S_OK;
}

MailItemInspectorWrapper::MailItemInspectorWrapper(Outlook::_Inspector* inspector) : InspectorWrapper(inspector) {}

MailItemInspectorWrapper::~MailItemInspectorWrapper() = default;

// Reads the mail's key, lets the base attach the inspector's sink, then attaches the item's sink.
// If the last step fails, the inspector's sink is removed again.
HRESULT MailItemInspectorWrapper::Startup() {
    Outlook::_MailItem* item = inspector_ != nullptr ? mailItemOf(inspector_) : nullptr;
    if (item == nullptr) return E_NOINTERFACE;
    bool found = false;
    const std::wstring key = readMailKey(item, &found);
    // A property without usable text is an error. ItemEvents_10Sink::attach leaves an existing
    // property alone, so a newly made key would never reach the mail.
    if (found && key.empty()) {
        item->Release();
        return E_FAIL;
    }
    if (found) key_ = key;
    HRESULT hr = InspectorWrapper::Startup();
    if (SUCCEEDED(hr)) {
        auto* itemSink = new ItemEvents_10Sink(item, key_);
        hr = itemSink->attach();
        if (FAILED(hr)) {
            started_ = false;
            delete itemSink;
            // The inspector's sink goes too, so nothing stays advised for a mail without a wrapper.
            delete inspectorSink_;
        }
    }
    // After success the sink deletes itself on the close event, and after failure it is already
    // deleted, so in both cases the wrapper must drop its pointer.
    inspectorSink_ = nullptr;
    // Runs on both outcomes; the item's sink holds its own reference.
    item->Release();
    return hr;
}

// Built on first use. It holds plain pointers, so whoever erases an entry must also delete the
// wrapper.
std::map<std::wstring, MailItemInspectorWrapper*>& mailWrappers() {
    static std::map<std::wstring, MailItemInspectorWrapper*> wrappers;
    return wrappers;
}

MailItemInspectorWrapper* wrapperOf(const std::wstring& key) {
    auto found = mailWrappers().find(key);
    return found == mailWrappers().end() ? nullptr : found->second;
}

// Null when no wrapper has this key or the wrapper has no window, so callers must test the result
// each time.
MailplugFrame* windowOf(const std::wstring& key) {
    MailItemInspectorWrapper* wrapper = wrapperOf(key);
    return wrapper != nullptr ? wrapper->window() : nullptr;
}

std::wstring readMailKey(Outlook::_MailItem* item, bool* found) {
    if (found != nullptr) *found = false;
    Outlook::UserProperty* property = item != nullptr ? findKeyProperty(item) : nullptr;
    if (property == nullptr) return std::wstring();
    // Set before the value is read, so that a property holding something other than text is
    // reported as found with an empty key. Startup relies on telling this from a missing property.
    if (found != nullptr) *found = true;
    zplat::Variant value;
    property->get_Value(value.out());
    property->Release();
    return value->vt == VT_BSTR ? zplat::bstrText(value->bstrVal) : std::wstring();
}

// Returns a reference the caller must release. Null covers a missing inspector, a failed query and
// an item that is no mail.
Outlook::_MailItem* mailItemOf(Outlook::_Inspector* inspector) {
    IDispatch* current = nullptr;
    if (inspector == nullptr || FAILED(inspector->get_CurrentItem(&current))) return nullptr;
    auto* item = queryAs<Outlook::_MailItem>(current, Outlook::IID__MailItem);
    if (current != nullptr) current->Release();
    return item;
}

int writeLinksParagraph(const std::wstring& key, const MailLinks& links) {
    MailItemInspectorWrapper* wrapper = wrapperOf(key);
    // The mail has closed meanwhile. That counts as success, since there is nothing left to write
    // to.
    if (wrapper == nullptr) return 0;
    IDispatch* current = nullptr;
    HRESULT hr = wrapper->inspector()->get_CurrentItem(&current);
    if (FAILED(hr)) return hr;
    auto* item = queryAs<Outlook::_MailItem>(current, Outlook::IID__MailItem);
    if (current != nullptr) current->Release();
    if (item == nullptr) return -1;
    zplat::Bstr body;
    hr = item->get_HTMLBody(body.out());
    int result = hr;
    if (SUCCEEDED(hr)) {
        std::wstring written;
        bool changed = false;
        // A body without a body tag gives -1 here, and the mail is left untouched.
        result = placeLinksParagraph(body.str(), key, links, written, changed);
        // An unchanged body is not written again, so a mail is not marked changed every cycle.
        if (result == 0 && changed && written != body.str()) result = item->put_HTMLBody(zplat::Bstr(written).get());
    }
    item->Release();
    return result;
}

// ---- the add-in's functions ----

bool isServiceAvailable() {
    // The local check comes first, so the service is not called when it is switched off. Only
    // status 0 counts as available.
    return plugin::isPersonalServiceOn() && MailplugThriftClient::create()->getServiceStatus() == 0;
}

// Reads the language id on each call, so texts follow a change made by a later connection.
std::wstring loadCommonText(const std::wstring& key) { return plugin::commonText(outlookLanguageId, key); }

// Blocks until the user answers and returns the button's id. It has no owner window, and other
// events can arrive while it is open.
int showMessage(const std::wstring& textKey, UINT type) {
    return MessageBoxW(nullptr, loadCommonText(textKey).c_str(), L"Vessa", type);
}

}  // namespace VessaMailplug
