// HtmlView on Windows: the host window, its site object, the browser's
// start-up and the document fed to it from memory.
//
// The browser control ("Shell.Explorer") is an OLE object that needs a
// client site to live in. HostSite is that site: one reference-counted
// object presenting IOleClientSite (its primary interface, also its
// IUnknown), IOleInPlaceSite, IOleInPlaceFrame and IDispatch, with the
// smallest useful answer to each method. Each host window owns one site;
// the site holds the browser object until it is closed.
//
// The document is built from the text in a global memory block (ANSI,
// converted to UTF-8 with a byte-order mark where the system can read
// that), wrapped in a stream and loaded into the browser's document with
// IPersistStreamInit, so no file and no network is involved (the browser
// is also put offline). Any failure on this path leaves `loaded` clear, and
// ShowHtmlText then shows the text as plain text in the covered control.
// Nothing is reported.
#include "ui/html_view.h"

#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <new>

#include "platform/runtime.h"
#include "support/memory.h"
#include "support/strings.h"
#include "ui/html_text.h"

// ---------------------------------------------------------------------------
// The site object
// ---------------------------------------------------------------------------

struct HostSite : IOleClientSite, IOleInPlaceSite, IOleInPlaceFrame, IDispatch {
  LONG references;
  HWND hostWindow;
  IUnknown* browserObject;  // the browser control, or null
  RECT position;            // the browser's place in the host window

  explicit HostSite(HWND window) : references(1), hostWindow(window), browserObject(nullptr), position() {}

  // IUnknown, answering for all four interfaces.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
      *out = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceSite))
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceFrame))
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(iid, IID_IDispatch))
      *out = static_cast<IDispatch*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++references; }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = --references;
    if (left > 0) return (ULONG)left;
    if (browserObject != nullptr) browserObject->Release();
    this->~HostSite();
    MemFree(this);
    return 0;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for both IOleInPlaceSite and IOleInPlaceFrame
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!IsWindow(hostWindow)) return S_FALSE;
    *window = hostWindow;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT place,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    GetClientRect(hostWindow, place);
    GetClientRect(hostWindow, clip);
    info->cb = sizeof(OLEINPLACEFRAMEINFO);
    info->fMDIApp = FALSE;
    info->hwndFrame = hostWindow;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

  // IDispatch: no ambient properties.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

namespace {

const char kHostClassName[] = "VakHtmlClassName";
const DWORD kDocumentWaitMs = 10000;

HostSite* CreateHostSite(HWND window) {
  void* memory = MemAlloc(sizeof(HostSite));
  return memory == nullptr ? nullptr : new (memory) HostSite(window);
}

// Asks an object for an interface; null when it has none.
template <typename Interface>
Interface* Ask(IUnknown* object, REFIID iid) {
  void* result = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &result))) return nullptr;
  return (Interface*)result;
}

// ---------------------------------------------------------------------------
// The document
// ---------------------------------------------------------------------------

// UTF-8 everywhere except on Windows 95 (the 9x family before build 1998).
bool SystemReadsUtf8() {
  if (NtMajorVersion() != 0) return true;
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return false;
  return (info.dwBuildNumber & 0xFFFF) >= 1998;
}

// Re-encodes the ANSI document in block as a byte-order mark and UTF-8.
// When that fails or does not fit, the document stays ANSI and its charset
// declaration is spoilt ("_tf-8"), so the browser assumes none. Returns the
// document's new length.
int32_t EncodeAsUtf8(char* block, int32_t length, int64_t capacity, int32_t charsetAt) {
  int32_t result = -1;
  int units = length > 0 ? MultiByteToWideChar(CP_ACP, 0, block, length, nullptr, 0) : 0;
  wchar_t* wide = units > 0 ? (wchar_t*)MemAlloc((size_t)units * sizeof(wchar_t)) : nullptr;
  if (wide != nullptr && MultiByteToWideChar(CP_ACP, 0, block, length, wide, units) == units) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    if (bytes > 0 && 3 + (int64_t)bytes + 1 <= capacity &&
        WideCharToMultiByte(CP_UTF8, 0, wide, units, block + 3, bytes, nullptr, nullptr) == bytes) {
      block[0] = (char)0xEF;
      block[1] = (char)0xBB;
      block[2] = (char)0xBF;
      block[3 + bytes] = 0;
      result = 3 + bytes;
    }
  }
  if (wide != nullptr) MemFree(wide);
  if (result >= 0) return result;
  // The ANSI text was not touched unless the UTF-8 conversion wrote into
  // it, and that conversion only writes once it is sure to succeed.
  if (charsetAt >= 0) block[charsetAt] = '_';
  return length;
}

// The browser's document, asked for until it comes or 10 seconds have
// passed. The dialogs stay responsive meanwhile: between tries one waiting
// message is dispatched, or the thread sleeps until one arrives.
IDispatch* WaitForDocument(IWebBrowser2* browser) {
  DWORD start = GetTickCount();
  for (;;) {
    IDispatch* document = nullptr;
    if (SUCCEEDED(browser->get_Document(&document)) && document != nullptr) return document;
    DWORD waited = GetTickCount() - start;
    if (waited >= kDocumentWaitMs) return nullptr;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
        PostQuitMessage((int)message.wParam);
        return nullptr;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    } else {
      DWORD rest = kDocumentWaitMs - waited;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, rest < 50 ? rest : 50, QS_ALLINPUT);
    }
  }
}

void LoadDocument(HtmlView* view) {
  IWebBrowser2* browser = (IWebBrowser2*)view->browser;
  VARIANT none;
  VariantInit(&none);
  BSTR blank = SysAllocString(L"about:blank");
  browser->Navigate(blank, &none, &none, &none, &none);
  SysFreeString(blank);

  int64_t capacity = HtmlBufferSize(StrLen(view->text));
  if (capacity > 0x7FFFFFFF) return;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)capacity);
  if (memory == nullptr) return;
  char* block = (char*)GlobalLock(memory);
  bool utf8 = SystemReadsUtf8();
  int32_t charsetAt = -1;
  int32_t length = block == nullptr ? -1 : BuildHtmlDocument(view->text, utf8, block, capacity, &charsetAt);
  if (length >= 0 && utf8) length = EncodeAsUtf8(block, length, capacity, charsetAt);
  if (block != nullptr) GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (length < 0 || FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return;
  }
  // The stream is as long as the block; the document ends at its text.
  ULARGE_INTEGER size;
  size.QuadPart = (ULONGLONG)length;
  stream->SetSize(size);

  IDispatch* document = WaitForDocument(browser);
  if (document != nullptr) {
    IPersistStreamInit* persist = Ask<IPersistStreamInit>(document, IID_IPersistStreamInit);
    if (persist != nullptr) {
      if (SUCCEEDED(persist->InitNew())) view->loaded = SUCCEEDED(persist->Load(stream)) ? 1 : 0;
      persist->Release();
    }
    document->Release();
  }
  stream->Release();
}

// ---------------------------------------------------------------------------
// The host window
// ---------------------------------------------------------------------------

void StartBrowser(HtmlView* view, HostSite* site, HWND window) {
  CLSID explorer;
  if (SUCCEEDED(CLSIDFromString((LPOLESTR)L"Shell.Explorer", &explorer)))
    CoCreateInstance(explorer, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                     (void**)&site->browserObject);
  IUnknown* object = site->browserObject;
  IOleObject* ole = Ask<IOleObject>(object, IID_IOleObject);
  if (ole != nullptr) {
    ole->SetClientSite(site);
    IPersistStreamInit* persist = Ask<IPersistStreamInit>(object, IID_IPersistStreamInit);
    if (persist != nullptr) {
      persist->InitNew();
      persist->Release();
    }
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &site->position);
    ole->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, window, &site->position);
    ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, window, &site->position);
    ole->Release();
  }
  IWebBrowser2* browser = Ask<IWebBrowser2>(object, IID_IWebBrowser2);
  if (browser == nullptr) return;
  view->browser = browser;
  browser->put_Offline((VARIANT_BOOL)1);
}

void OnCreate(HtmlView* view, HWND window) {
  // Windows NT before version 5 has no browser control to host.
  int nt = NtMajorVersion();
  if (nt >= 1 && nt <= 4) return;
  view->window = window;
  HostSite* site = CreateHostSite(window);
  if (site == nullptr) return;
  view->site = site;
  StartBrowser(view, site, window);
  if (view->browser != nullptr) LoadDocument(view);
}

void OnSize(HtmlView* view, int width, int height) {
  HostSite* site = view->site;
  if (site == nullptr) return;
  SetRect(&site->position, 0, 0, width, height);
  IOleInPlaceObject* inPlace = Ask<IOleInPlaceObject>(site->browserObject, IID_IOleInPlaceObject);
  if (inPlace == nullptr) return;
  inPlace->SetObjectRects(&site->position, &site->position);
  inPlace->Release();
}

// The window goes with its dialog or by HideHtmlText; either way the view
// forgets it, so a later ShowHtmlText never destroys a stale handle.
void OnDestroy(HtmlView* view) {
  if (view->browser != nullptr) ((IWebBrowser2*)view->browser)->Release();
  view->browser = nullptr;
  view->window = nullptr;
  HostSite* site = view->site;
  if (site == nullptr) return;
  IUnknown* object = site->browserObject;
  IOleObject* ole = Ask<IOleObject>(object, IID_IOleObject);
  if (ole != nullptr) {
    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
    ole->Release();
  }
  IOleInPlaceObject* inPlace = Ask<IOleInPlaceObject>(object, IID_IOleInPlaceObject);
  if (inPlace != nullptr) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
    inPlace->Release();
  }
  if (object != nullptr) object->Release();
  site->browserObject = nullptr;
  site->Release();
  view->site = nullptr;
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HtmlView* view = (HtmlView*)GetWindowLongPtrA(window, GWLP_USERDATA);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lParam)->lpCreateParams);
      break;
    case WM_CREATE:
      if (view != nullptr) OnCreate(view, window);
      break;
    case WM_SIZE:
      if (view != nullptr) OnSize(view, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_DESTROY:
      if (view != nullptr) OnDestroy(view);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Registered on every show; a repeated registration simply fails.
void RegisterHostClass(HINSTANCE instance) {
  WNDCLASSA windowClass;
  MemFill(&windowClass, 0, sizeof(windowClass));
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kHostClassName;
  RegisterClassA(&windowClass);
}

// The text in the control itself, as plain text (the fallback). Without
// memory for the rendering the control stays empty.
void ShowPlainText(HWND control, const char* text) {
  int32_t length = StrLen(text);
  int64_t size = HtmlBufferSize(length);
  char* html = size <= 0x7FFFFFFF ? (char*)MemAlloc((size_t)size) : nullptr;
  char* plain = nullptr;
  if (html != nullptr) {
    MemCopy(html, text, (size_t)length + 1);
    if (!IsHtmlText(html)) TextToHtml(html, size);
    plain = (char*)MemAlloc((size_t)StrLen(html) + 1);
    if (plain != nullptr) HtmlToPlainText(html, plain);
  }
  SetWindowTextA(control, plain != nullptr ? plain : "");
  if (plain != nullptr) MemFree(plain);
  if (html != nullptr) MemFree(html);
}

}  // namespace

// ---------------------------------------------------------------------------
// The view's operations
// ---------------------------------------------------------------------------

void ShowHtmlText(HtmlView* view, void* instance, void* controlHandle, const char* text) {
  HWND control = (HWND)controlHandle;
  if (!view->oleInitialized) {
    OleInitialize(nullptr);
    InitCommonControls();
    view->oleInitialized = 1;
  }
  view->loaded = 0;
  ShowWindow(control, SW_HIDE);
  RegisterHostClass((HINSTANCE)instance);
  view->instance = instance;
  view->text = text;

  RECT box;
  GetWindowRect(control, &box);
  HWND parent = GetParent(control);
  MapWindowPoints(nullptr, parent, (POINT*)&box, 2);
  HideHtmlText(view);

  HWND window = CreateWindowExA(0, kHostClassName, "", WS_CHILD, box.left + 1, box.top,
                                box.right - box.left - 2, box.bottom - box.top, parent, nullptr,
                                (HINSTANCE)instance, view);
  if (window != nullptr) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  if (!view->loaded) {
    if (window != nullptr) DestroyWindow(window);
    ShowWindow(control, SW_SHOW);
    ShowPlainText(control, text);
  }
  view->text = nullptr;
}

void HideHtmlText(HtmlView* view) {
  HWND window = (HWND)view->window;
  view->window = nullptr;
  if (window != nullptr) DestroyWindow(window);
}

void ReleaseHtmlView(HtmlView* view) {
  if (view->oleInitialized) OleUninitialize();
  view->oleInitialized = 0;
}
