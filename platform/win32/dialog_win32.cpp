// dialog_win32.cpp - template dialogs on Windows: the template handed to the system's dialog manager.
//
// Notes for readers who know Win32:
// - The DialogTemplate becomes an extended dialog template in memory (dialog_win32_template.h)
//   and runs with DialogBoxIndirectParamW, so the keyboard is the dialog manager's own: Tab,
//   arrows within a group, Space, Enter for the default button, Escape for IDCANCEL.
// - DialogProcedure hears Opened during WM_INITDIALOG and Command for every BN_CLICKED; Enter
//   and Escape pressed away from a button reach it as the template's default and cancel commands.
//   finish() takes effect (EndDialog) once the procedure has returned.
// - The picture controls get their bitmap in WM_INITDIALOG (STM_SETIMAGE): the program's
//   pictures are embedded files, not resources the static control could load by number. The
//   bitmaps belong to runDialog(), which deletes them once the controls are gone.
// - The font: the template's family when the system has it, else DejaVu Sans (as on Linux), else
//   whatever the system substitutes. Dialog units follow the font, so a narrow substitute would
//   shrink the dialog below its banner; DialogRun::fontFamily is the face the system really used.
// - The system's own habits stay: a checked automatic radio button becomes its group's tab stop,
//   and a bordered child gets the sunken 3-D edge.
// - The shown hook runs from a timer: a modal dialog without WS_VISIBLE appears only when its
//   message queue first runs dry, and timer messages come after painting, so by then it is there.
//
// Threads: the main thread, which the dialog's messages run on.
#include "platform/dialog.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog_win32_template.h"
#include "platform/embedded_bitmaps.h"
#include "platform/win32/win32_internal.h"

namespace quillox {

namespace {

constexpr UINT_PTR shownTimer = 1;

// ---- text --------------------------------------------------------------------------------------

std::string toUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.pop_back();   // the terminating zero
    return result;
}

std::wstring toUtf16(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1) return {};
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], size);
    result.pop_back();   // the terminating zero
    return result;
}

// Width of `text` in the control's own font, in pixels.
int textWidth(HWND control, const wchar_t* text, int length) {
    HDC dc = GetDC(control);
    if (dc == nullptr) return 0;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
}

// ---- font --------------------------------------------------------------------------------------

int CALLBACK noteFontFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;   // one is enough
}

bool fontFamilyInstalled(const std::wstring& family) {
    if (family.empty() || family.size() >= LF_FACESIZE) return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(wanted.lfFaceName, family.c_str(), (family.size() + 1) * sizeof(wchar_t));
    bool found = false;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    EnumFontFamiliesExW(screen, &wanted, noteFontFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The template's family when the system has it (Windows carries Verdana); otherwise the free
// sans the Linux dialog falls back to, whose dialog units are Verdana's, so the layout and the
// banner keep their room. Where neither is installed the system's own substitute stands in.
const char* chooseFontFamily(const char* wanted) {
    static const char* const fallback = "DejaVu Sans";
    if (wanted == nullptr || fontFamilyInstalled(toUtf16(wanted))) return wanted;
    return fontFamilyInstalled(toUtf16(fallback)) ? fallback : wanted;
}

// The face the system gave the dialog's font, which is not the one asked for when that one is
// not installed.
std::string fontFace(HWND window) {
    HDC dc = GetDC(window);
    if (dc == nullptr) return {};
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    wchar_t face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(dc, LF_FACESIZE, face);
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return length > 0 ? toUtf8(face) : std::string();
}

// ---- pictures ----------------------------------------------------------------------------------

// The pixel rows of an uncompressed, palette-free bitmap file, checked to lie inside the file;
// nullptr when the file is something else.
const std::uint8_t* bitmapPixels(const std::uint8_t* bytes, std::size_t size, BITMAPINFOHEADER* info) {
    BITMAPFILEHEADER file{};
    if (size < sizeof file + sizeof *info) return nullptr;
    std::memcpy(&file, bytes, sizeof file);
    std::memcpy(info, bytes + sizeof file, sizeof *info);
    const bool supported = file.bfType == 0x4D42 && info->biSize >= sizeof *info && info->biPlanes == 1 &&
                           info->biCompression == BI_RGB &&
                           (info->biBitCount == 16 || info->biBitCount == 24 || info->biBitCount == 32) &&
                           info->biWidth > 0 && info->biWidth <= 0x8000 && info->biHeight != 0 &&
                           info->biHeight >= -0x8000 && info->biHeight <= 0x8000;
    if (!supported) return nullptr;
    const std::size_t stride = (static_cast<std::size_t>(info->biWidth) * info->biBitCount + 31) / 32 * 4;
    const std::size_t rows = static_cast<std::size_t>(info->biHeight < 0 ? -info->biHeight : info->biHeight);
    if (file.bfOffBits > size || size - file.bfOffBits < stride * rows) return nullptr;
    // The system reads only the header we hand it, whatever later version the file carries.
    info->biSize = sizeof *info;
    return bytes + file.bfOffBits;
}

// A screen-compatible bitmap from an embedded bitmap file; the file's own header tells the
// system its pixel format (the banner's x-5-5-5 rows, bottom first). Says why once on failure.
HBITMAP makeEmbeddedBitmap(unsigned id) {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (!findEmbeddedBitmap(id, &bytes, &size)) {
        std::fprintf(stderr, "quillox: the dialog's picture (bitmap %u) is not in the program\n", id);
        return nullptr;
    }
    BITMAPINFO info{};
    const std::uint8_t* pixels = bitmapPixels(bytes, size, &info.bmiHeader);
    if (pixels == nullptr) {
        std::fprintf(stderr, "quillox: the dialog's picture (bitmap %u) could not be read: not a bitmap\n", id);
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, pixels, &info, DIB_RGB_COLORS);
    const DWORD error = GetLastError();
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    if (bitmap == nullptr)
        std::fprintf(stderr, "quillox: the dialog's picture (bitmap %u) could not be made: %s\n", id,
                     systemMessage(error).c_str());
    return bitmap;
}

// The dots per inch the dialog is drawn at: its monitor's where Windows 10 says so per window
// (the program is per-monitor aware, see quillox.exe.manifest.in), else the system's.
int dialogDpi(HWND dialog) {
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    const HMODULE user = GetModuleHandleA("user32.dll");
    const FARPROC found = user != nullptr ? GetProcAddress(user, "GetDpiForWindow") : nullptr;
    if (found != nullptr) {
        const UINT dpi = reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<void (*)()>(found))(dialog);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(dialog);
    const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr) ReleaseDC(dialog, dc);
    return dpi > 0 ? dpi : 96;
}

// The banner grows with the dialog: its controls are in dialog units, which follow the font's
// size at the dialog's dpi, and a picture left at 96 dpi would sit small in a frame 1.5 or 2
// times its size. Fonts do not grow exactly with the dpi, so the picture is kept inside the
// dialog too, with the margin the template gives it on the left on its right as well. At 96 dpi
// the picture is the very bitmap, untouched. Null when it cannot be made (the unscaled picture
// is shown then).
HBITMAP scaledForDpi(HBITMAP bitmap, int dpi, HWND control) {
    BITMAP picture{};
    if (dpi == 96 || GetObjectW(bitmap, sizeof picture, &picture) == 0 || picture.bmWidth <= 0) return nullptr;
    int width = MulDiv(picture.bmWidth, dpi, 96);
    const HWND dialog = GetParent(control);
    RECT client{}, box{};
    GetClientRect(dialog, &client);
    GetWindowRect(control, &box);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&box), 2);
    const int room = static_cast<int>(client.right - 2 * box.left) - 2 * GetSystemMetrics(SM_CXEDGE);
    if (room > 0 && width > room) width = room;
    const int height = MulDiv(picture.bmHeight, width, picture.bmWidth);
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    if (from != nullptr && to != nullptr && scaled != nullptr) {
        HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, scaled);
        SetStretchBltMode(to, HALFTONE);
        SetBrushOrgEx(to, 0, 0, nullptr);
        StretchBlt(to, 0, 0, width, height, from, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    } else if (scaled != nullptr) {
        DeleteObject(scaled);
        scaled = nullptr;
    }
    if (from != nullptr) DeleteDC(from);
    if (to != nullptr) DeleteDC(to);
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return scaled;
}

// A picture at its own size inside its border. The static control sizes itself to the bitmap
// when it gets one, but systems differ on whether the border is counted in or eats the
// picture's edge; sizing the client area to the bitmap settles it.
void showWholeBitmap(HWND control, HBITMAP bitmap) {
    BITMAP picture{};
    if (GetObjectW(bitmap, sizeof picture, &picture) == 0) return;
    RECT client{}, frame{};
    GetClientRect(control, &client);
    GetWindowRect(control, &frame);
    if (client.right == picture.bmWidth && client.bottom == picture.bmHeight) return;
    const int width = static_cast<int>(picture.bmWidth + (frame.right - frame.left) - client.right);
    const int height = static_cast<int>(picture.bmHeight + (frame.bottom - frame.top) - client.bottom);
    SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- the shown dialog --------------------------------------------------------------------------

class ShownDialog final : public DialogSurface {
public:
    const DialogTemplate* dialog = nullptr;
    DialogProcedure procedure = nullptr;
    DialogShownHook shownHook = nullptr;
    HWND window = nullptr;
    std::vector<HWND> controls;      // template order
    std::vector<HBITMAP> pictures;   // ours, deleted after the dialog has gone
    std::string fontFamily;
    bool opened = false;
    bool finished = false;
    bool ended = false;
    int result = 0;

    bool isChecked(int id) const override {
        const HWND control = checkableControl(findControl(*dialog, id));
        return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    void setChecked(int id, bool checked) override {
        const std::size_t index = findControl(*dialog, id);
        const HWND control = checkableControl(index);
        if (control == nullptr) return;
        // BM_SETCHECK leaves a radio button's partners alone; a click would not.
        if (checked && dialog->controls[index].kind == ControlKind::RadioButton) clearRadioGroup(index);
        SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    void finish(int value) override {
        if (finished) return;
        finished = true;
        result = value;
    }
    DialogUnits units() const override {
        RECT base{0, 0, 4, 8};
        MapDialogRect(window, &base);
        DialogUnits units;
        units.baseWidth = static_cast<int>(base.right);
        units.baseHeight = static_cast<int>(base.bottom);
        return units;
    }
    PixelRect clientBounds() const override {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return {static_cast<int>(origin.x), static_cast<int>(origin.y), static_cast<int>(client.right),
                static_cast<int>(client.bottom)};
    }
    PixelRect controlBounds(std::size_t index) const override {
        const HWND control = controlAt(index);
        if (control == nullptr) return {};
        RECT box{};
        GetWindowRect(control, &box);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&box), 2);
        return {static_cast<int>(box.left), static_cast<int>(box.top), static_cast<int>(box.right - box.left),
                static_cast<int>(box.bottom - box.top)};
    }
    bool isEnabled(std::size_t index) const override {
        const HWND control = controlAt(index);
        return control != nullptr && IsWindowEnabled(control) != FALSE;
    }
    bool hasFocus(std::size_t index) const override {
        const HWND control = controlAt(index);
        return control != nullptr && GetFocus() == control;
    }
    bool showsText(std::size_t index) const override;
    bool showsBitmap(std::size_t index) const override {
        const HWND control = controlAt(index);
        return control != nullptr && SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
    }

    void open(HWND dialogWindow);
    void command(int id) {
        if (finished) return;
        procedure(*this, DialogEvent::Command, id);
        endIfFinished();
    }
    void callShownHookOnceVisible() {
        if (IsWindowVisible(window) == FALSE) return;
        KillTimer(window, shownTimer);
        if (finished) return;
        shownHook(*this);
        endIfFinished();
    }
    // A command the dialog manager sent for a key rather than a button: Enter away from a push
    // button and Escape say IDOK and IDCANCEL, which are this template's commands only by habit.
    int commandFromKeyboard(int systemId) const {
        if (systemId == IDOK) return dialog->defaultCommand;
        if (systemId == IDCANCEL) return dialog->cancelCommand;
        return systemId;
    }
    // WM_COMMAND carries 16 bits of the id; the template's own id is the one the procedure knows.
    int templateId(WORD commandId) const {
        for (std::size_t i = 0; i < dialog->controlCount; ++i)
            if (static_cast<WORD>(dialog->controls[i].id & 0xFFFF) == commandId) return dialog->controls[i].id;
        return commandId;
    }

private:
    HWND controlAt(std::size_t index) const { return index < controls.size() ? controls[index] : nullptr; }
    HWND checkableControl(std::size_t index) const {
        if (index >= dialog->controlCount) return nullptr;
        const ControlKind kind = dialog->controls[index].kind;
        return kind == ControlKind::RadioButton || kind == ControlKind::CheckBox ? controlAt(index) : nullptr;
    }
    void clearRadioGroup(std::size_t index) {
        const std::size_t group = groupStart(*dialog, index);
        for (std::size_t i = group; i < dialog->controlCount && groupStart(*dialog, i) == group; ++i)
            if (i != index && dialog->controls[i].kind == ControlKind::RadioButton && controlAt(i) != nullptr)
                SendMessageW(controlAt(i), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    void endIfFinished() {
        if (!finished || ended) return;
        ended = true;
        EndDialog(window, result);
    }
    void findControls();
    void setPictures();
};

// The dialog manager makes one child per template item, in template order; ids are checked so
// that a control the system added or left out cannot make every later index wrong.
void ShownDialog::findControls() {
    controls.assign(dialog->controlCount, nullptr);
    HWND child = GetWindow(window, GW_CHILD);
    for (std::size_t i = 0; i < dialog->controlCount && child != nullptr; ++i) {
        if (static_cast<WORD>(GetDlgCtrlID(child) & 0xFFFF) != static_cast<WORD>(dialog->controls[i].id & 0xFFFF)) {
            std::fprintf(stderr, "quillox: warning: the dialog's control %u is not where its template put it\n",
                         static_cast<unsigned>(i + 1));
            return;
        }
        controls[i] = child;
        child = GetWindow(child, GW_HWNDNEXT);
    }
}

void ShownDialog::setPictures() {
    for (std::size_t i = 0; i < dialog->controlCount; ++i) {
        const DialogControl& row = dialog->controls[i];
        if (row.kind != ControlKind::Picture || controls[i] == nullptr) continue;
        HBITMAP bitmap = makeEmbeddedBitmap(row.bitmapId);
        if (bitmap == nullptr) continue;
        pictures.push_back(bitmap);
        if (HBITMAP scaled = scaledForDpi(bitmap, dialogDpi(window), controls[i])) {
            pictures.push_back(scaled);
            bitmap = scaled;
        }
        SendMessageW(controls[i], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        showWholeBitmap(controls[i], bitmap);
    }
}

void ShownDialog::open(HWND dialogWindow) {
    window = dialogWindow;
    opened = true;
    fontFamily = fontFace(window);
    findControls();
    setPictures();
    // Both of the setup dialog's buttons carry the default style; the template says which one
    // Enter means when the focus is not on a push button.
    SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(dialog->defaultCommand & 0xFFFF), 0);
    procedure(*this, DialogEvent::Opened, 0);
    endIfFinished();
    if (shownHook != nullptr && !finished) SetTimer(window, shownTimer, USER_TIMER_MINIMUM, nullptr);
}

// Whether the control has room for its whole text: a radio button ten units wide shows its
// indicator alone, as the template means, and says so here.
bool ShownDialog::showsText(std::size_t index) const {
    const HWND control = controlAt(index);
    if (control == nullptr) return false;
    wchar_t text[256] = {};
    const int length = GetWindowTextW(control, text, 256);
    if (length <= 0) return false;
    const ControlKind kind = dialog->controls[index].kind;
    if (kind == ControlKind::Label || kind == ControlKind::GroupBox) return true;
    RECT client{};
    GetClientRect(control, &client);
    int room = static_cast<int>(client.right);
    if (kind == ControlKind::PushButton) room -= 2 * GetSystemMetrics(SM_CXEDGE);
    else room -= GetSystemMetrics(SM_CXMENUCHECK) + units().baseWidth / 2;   // indicator and gap
    return textWidth(control, text, length) <= room;
}

INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<ShownDialog*>(lParam)->open(window);
        return TRUE;   // the dialog manager focuses the first tab stop
    }
    ShownDialog* shown = reinterpret_cast<ShownDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (shown == nullptr) return FALSE;   // messages before WM_INITDIALOG
    switch (message) {
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        const int id = shown->templateId(LOWORD(wParam));
        shown->command(lParam == 0 ? shown->commandFromKeyboard(id) : id);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam != shownTimer) return FALSE;
        shown->callShownHookOnceVisible();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// ---- running a dialog --------------------------------------------------------------------------

DialogRun runDialog(const DialogTemplate& dialog, DialogProcedure procedure, DialogShownHook shownHook) {
    DialogTemplate shownTemplate = dialog;
    shownTemplate.fontFamily = chooseFontFamily(dialog.fontFamily);
    const std::vector<std::uint8_t> bytes = win32DialogTemplate(shownTemplate);
    ShownDialog shown;
    shown.dialog = &dialog;
    shown.procedure = procedure;
    shown.shownHook = shownHook;

    SetLastError(0);
    // Its result is not needed: shown.result holds what the procedure finished with.
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr,
                            dialogProc, reinterpret_cast<LPARAM>(&shown));
    const DWORD error = GetLastError();
    for (HBITMAP picture : shown.pictures) DeleteObject(picture);

    DialogRun run;
    run.fontFamily = shown.fontFamily;
    // Once WM_INITDIALOG has run the dialog was made, whatever DialogBox returned (-1 included).
    if (!shown.opened) {
        run.error = error != 0 ? "the system refused it: " + systemMessage(error) : "the system gave no reason";
        return run;
    }
    run.shown = true;
    run.result = shown.result;
    return run;
}

} // namespace quillox
