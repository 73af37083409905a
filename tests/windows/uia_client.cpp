// A UI Automation client for uia_windows.py: it watches a window of another process, as a screen
// reader does, and writes what it sees to stdout, each line as it happens.
//
// Usage: uia_client TITLE   (the caption of the top-level window to watch)
//
// Every line is UTF-8, its fields separated by tabs (a tab or line break in a name becomes a
// space):
//   tree <name>                            the window was found: its element lines follow, its
//                                          own first
//   element <type> <automation id> <name> <dialog>
//                                          one element: its control type's name ("Edit"), and
//                                          dialog 1 for a dialog, else 0
//   ready                                  the handlers are registered: events count from here
//   window-entered <name> <dialog> <tick>  the focus moved into another window (a message box,
//                                          say): the element lines of what it holds follow,
//                                          then the focus line; tick is GetTickCount() when
//                                          the focus event came
//   focus <type> <automation id> <name>    the focus moved to an element
//   text-changed <automation id>           an element's text changed
//   error <what> <HRESULT>                 a call failed; the client ends with 1
// It runs until its stdin closes.
//
// UIA calls its handlers on threads of its own while the main thread waits on stdin, so the
// client initializes COM multithreaded (COINIT_MULTITHREADED): the watched program's providers
// are never waited for on a thread that must also pump messages.

#include <initguid.h>

#include <windows.h>

#include <ole2.h>
#include <uiautomation.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

namespace {

std::mutex outputMutex;

// Writes whole lines with one WriteFile, so that lines of two handler threads never mix and each
// reaches the reader at once (WriteFile has no buffer to flush).
void writeLines(const std::wstring &lines)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, lines.data(), int(lines.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lines.data(), int(lines.size()), bytes.data(), size, nullptr,
                        nullptr);
    const std::lock_guard lock(outputMutex);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), DWORD(bytes.size()), &written,
              nullptr);
}

// The names of UIA's control types, whose ids run on from UIA_ButtonControlTypeId.
const wchar_t *controlTypeName(long id)
{
    static const wchar_t *const names[] = {
        L"Button",      L"Calendar",    L"CheckBox",  L"ComboBox",     L"Edit",     L"Hyperlink",
        L"Image",       L"ListItem",    L"List",      L"Menu",         L"MenuBar",  L"MenuItem",
        L"ProgressBar", L"RadioButton", L"ScrollBar", L"Slider",       L"Spinner",  L"StatusBar",
        L"Tab",         L"TabItem",     L"Text",      L"ToolBar",      L"ToolTip",  L"Tree",
        L"TreeItem",    L"Custom",      L"Group",     L"Thumb",        L"DataGrid", L"DataItem",
        L"Document",    L"SplitButton", L"Window",    L"Pane",         L"Header",   L"HeaderItem",
        L"Table",       L"TitleBar",    L"Separator", L"SemanticZoom", L"AppBar"};
    const long index = id - UIA_ButtonControlTypeId;
    return index >= 0 && index < long(std::size(names)) ? names[index] : L"Unknown";
}

// A property as text; tabs and line breaks become spaces, to keep the line format.
std::wstring property(IUIAutomationElement *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(element->GetCurrentPropertyValueEx(id, FALSE, &value))) {
        if (value.vt == VT_BSTR && value.bstrVal)
            text.assign(value.bstrVal, SysStringLen(value.bstrVal));
        else if (value.vt == VT_I4)
            text = id == UIA_ControlTypePropertyId ? controlTypeName(value.lVal)
                                                   : std::to_wstring(value.lVal);
        else if (value.vt == VT_BOOL)
            text = value.boolVal ? L"1" : L"0";
    }
    VariantClear(&value);
    for (wchar_t &c : text) {
        if (c == L'\t' || c == L'\r' || c == L'\n')
            c = L' ';
    }
    return text;
}

std::wstring typeIdName(IUIAutomationElement *element)
{
    return property(element, UIA_ControlTypePropertyId) + L'\t' +
           property(element, UIA_AutomationIdPropertyId) + L'\t' +
           property(element, UIA_NamePropertyId);
}

std::wstring isDialog(IUIAutomationElement *element)
{
    const std::wstring dialog = property(element, UIA_IsDialogPropertyId);
    return dialog.empty() ? L"0" : dialog;
}

std::wstring elementLine(IUIAutomationElement *element)
{
    return L"element\t" + typeIdName(element) + L'\t' + isDialog(element) + L'\n';
}

// The element lines of every descendant of an element, depth first.
std::wstring descendantLines(IUIAutomation *automation, IUIAutomationElement *element)
{
    std::wstring lines;
    IUIAutomationCondition *all = nullptr;
    IUIAutomationElementArray *found = nullptr;
    if (SUCCEEDED(automation->CreateTrueCondition(&all)) &&
        SUCCEEDED(element->FindAll(TreeScope_Descendants, all, &found)) && found) {
        int count = 0;
        found->get_Length(&count);
        for (int i = 0; i < count; ++i) {
            IUIAutomationElement *descendant = nullptr;
            if (SUCCEEDED(found->GetElement(i, &descendant)) && descendant) {
                lines += elementLine(descendant);
                descendant->Release();
            }
        }
    }
    if (found)
        found->Release();
    if (all)
        all->Release();
    return lines;
}

// The element's parent, or null for the desktop. Wine 10 has no ready-made tree walkers, but
// makes one for a condition.
IUIAutomationElement *parentOf(IUIAutomation *automation, IUIAutomationElement *element)
{
    IUIAutomationCondition *all = nullptr;
    IUIAutomationTreeWalker *walker = nullptr;
    IUIAutomationElement *parent = nullptr;
    if (SUCCEEDED(automation->CreateTrueCondition(&all)) &&
        SUCCEEDED(automation->CreateTreeWalker(all, &walker)) &&
        FAILED(walker->GetParentElement(element, &parent)))
        parent = nullptr;
    if (walker)
        walker->Release();
    if (all)
        all->Release();
    return parent;
}

// The window that holds an element, or is the element: its nearest ancestor of the Window
// type (under Wine a message box is the child of the window that it belongs to). Null where
// there is none, or where the element has gone: a focus event can come after its box closed.
IUIAutomationElement *windowOf(IUIAutomation *automation, IUIAutomationElement *element)
{
    element->AddRef();
    for (;;) {
        const std::wstring type = property(element, UIA_ControlTypePropertyId);
        if (type == L"Window")
            return element;
        IUIAutomationElement *parent = type.empty() ? nullptr : parentOf(automation, element);
        element->Release();
        if (!parent)
            return nullptr;
        element = parent;
    }
}

// The one COM object behind every handler: UIA holds it by reference, and it lives as long as
// the client.
class Handler final : public IUIAutomationFocusChangedEventHandler, public IUIAutomationEventHandler
{
public:
    explicit Handler(IUIAutomation *automation) : m_automation(automation) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IUIAutomationFocusChangedEventHandler))
            *object = static_cast<IUIAutomationFocusChangedEventHandler *>(this);
        else if (iid == __uuidof(IUIAutomationEventHandler))
            *object = static_cast<IUIAutomationEventHandler *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }

    // Wine 10 raises no window-opened event for a message box, and Qt raises one only for a
    // plain window; so a box is seen as a screen reader sees it, when the focus moves into it.
    HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUIAutomationElement *sender) override
    {
        const std::wstring tick = std::to_wstring(GetTickCount());
        std::wstring lines;
        const std::lock_guard lock(m_windowMutex);
        if (IUIAutomationElement *window = windowOf(m_automation, sender)) {
            // Wine 10 compares no elements; but a window has a handle of its own.
            const std::wstring handle = property(window, UIA_NativeWindowHandlePropertyId);
            if (!handle.empty() && handle != m_windowHandle) {
                lines = L"window-entered\t" + property(window, UIA_NamePropertyId) + L'\t' +
                        isDialog(window) + L'\t' + tick + L'\n' +
                        descendantLines(m_automation, window);
                m_windowHandle = handle;
            }
            window->Release();
        }
        writeLines(lines + L"focus\t" + typeIdName(sender) + L'\n');
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE HandleAutomationEvent(IUIAutomationElement *sender,
                                                    EVENTID event) override
    {
        if (event == UIA_Text_TextChangedEventId)
            writeLines(L"text-changed\t" + property(sender, UIA_AutomationIdPropertyId) + L'\n');
        return S_OK;
    }

private:
    IUIAutomation *m_automation;
    std::mutex m_windowMutex;
    std::wstring m_windowHandle; // of the window of the last focus
    std::atomic<ULONG> m_references{1};
};

int fail(const wchar_t *what, HRESULT result)
{
    wchar_t code[16];
    swprintf(code, std::size(code), L" 0x%08lx", static_cast<unsigned long>(result));
    writeLines(std::wstring(L"error\t") + what + code + L'\n');
    return 1;
}

// The top-level window with this caption; it is waited for, as the client may start first.
HWND findWindow(const std::wstring &title)
{
    for (int tries = 0; tries < 600; ++tries) {
        if (HWND window = FindWindowW(nullptr, title.c_str()))
            return window;
        Sleep(100);
    }
    return nullptr;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fputs("usage: uia_client TITLE\n", stderr);
        return 2;
    }
    const std::wstring title = argv[1];
    LocalFree(argv);

    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result))
        return fail(L"CoInitializeEx", result);
    IUIAutomation *automation = nullptr;
    result = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IUIAutomation), reinterpret_cast<void **>(&automation));
    if (FAILED(result))
        return fail(L"CoCreateInstance(CUIAutomation)", result);

    const HWND hwnd = findWindow(title);
    if (!hwnd)
        return fail(L"FindWindow", HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    IUIAutomationElement *window = nullptr;
    if (FAILED(result = automation->ElementFromHandle(hwnd, &window)))
        return fail(L"ElementFromHandle", result);

    writeLines(L"tree\t" + property(window, UIA_NamePropertyId) + L'\n' + elementLine(window) +
               descendantLines(automation, window));

    Handler handler(automation);
    if (FAILED(result = automation->AddFocusChangedEventHandler(nullptr, &handler)))
        return fail(L"AddFocusChangedEventHandler", result);
    if (FAILED(result = automation->AddAutomationEventHandler(
                   UIA_Text_TextChangedEventId, window, TreeScope_Subtree, nullptr, &handler)))
        return fail(L"AddAutomationEventHandler(TextChanged)", result);

    writeLines(L"ready\n");

    // Until stdin closes: the test's end, or the test itself gone.
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) &&
           read > 0) {
    }

    automation->RemoveAllEventHandlers();
    window->Release();
    automation->Release();
    CoUninitialize();
    return 0;
}
