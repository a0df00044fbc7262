// The baseline of the Windows paint benchmark: a plain Win32 window with the launcher's controls
// (four labels, three combo boxes, a text box, three check boxes, four buttons, two lines), each
// created at its place, in tab order, with its text, in the dialog's font, and the same lists
// as the benchmark's VLM.INI loads (one program, a 20-file history, three window states). No
// settings file, no model, no accessibility: what any hand-written window of these controls
// costs. Built by bench/win32-paint.sh with MinGW-w64 and the launcher's manifest.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kClass[] = L"BareLauncherDialog";
// In twips, 1440 to the inch: at 15 twips a pixel the client area is 7350 / 15 = 490 by 2880 / 15
// = 192 pixels.
constexpr int kClientWidthTwips = 7350;
constexpr int kClientHeightTwips = 2880;
// The value for 96 dpi; wWinMain replaces it with the screen's own before it makes the font or
// places anything.
int twipsPerPixel = 15;
HFONT font = nullptr;

// Rounds to the nearest pixel by adding half a pixel before the division: 855 twips at 15 a pixel
// give (855 + 7) / 15 = 57. Meant for lengths of zero or more, since integer division truncates
// toward zero.
int Pixels(int twips) {
  return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

struct Place {
  const wchar_t* className;
  const wchar_t* text;
  DWORD style;
  DWORD exStyle;
  int left, top, width, height;  // twips; a label of width 0 takes its text's size
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// A row's position fixes its control id (1000 for the first) and its turn in the tab order.
// CreateControls picks the boxes to fill by id, so a row inserted or moved here needs the ids
// there changed too.
const Place kPlaces[] = {
    {L"STATIC", L"起動するプログラム(&P):", kChild | SS_LEFT, 0, 240, 240, 0, 0},
    {L"COMBOBOX", L"", kChild | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
     WS_EX_ACCEPTFILES, 240, 480, 4215, 300},
    {L"BUTTON", L"参照", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 4560, 480, 855, 300},
    {L"STATIC", L"開くファイル名(&F):", kChild | SS_LEFT, 0, 240, 840, 0, 0},
    {L"COMBOBOX", L"", kChild | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
     WS_EX_ACCEPTFILES, 240, 1080, 4215, 300},
    {L"BUTTON", L"参照", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 4560, 1080, 855, 300},
    {L"STATIC", L"最大記憶履歴数（0で制限なし）(&M):", kChild | SS_LEFT, 0, 240, 1560, 0, 0},
    {L"EDIT", L"20", kChild | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 3000, 1515, 735, 270},
    {L"STATIC", L"ウインドウの大きさ(&S):", kChild | SS_LEFT, 0, 240, 1920, 0, 0},
    {L"COMBOBOX", L"", kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 1920, 1860, 1455,
     300},
    {L"BUTTON", L"短いファイル名を使う(&D)", kChild | BS_3STATE | WS_TABSTOP, 0, 240, 2280, 2055,
     180},
    {L"BUTTON", L"COMMAND.COMで起動(&O)", kChild | BS_3STATE | WS_TABSTOP, 0, 240, 2520, 2535, 180},
    {L"BUTTON", L"終了時に閉じる(&C)", kChild | BS_3STATE | WS_TABSTOP | WS_DISABLED, 0, 3000, 2520,
     1815, 180},
    {L"BUTTON", L"OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5880, 120, 1215, 375},
    {L"BUTTON", L"キャンセル", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 5880, 600, 1215, 375},
};

// DT_CALCRECT draws nothing and only grows bounds to fit the text. The font has to be selected
// first, as a fresh device context measures with the system font. Without DT_NOPREFIX the & of a
// mnemonic takes no width, just as in the label.
SIZE TextSize(HWND window, const wchar_t* text) {
  RECT bounds{};
  HDC dc = ::GetDC(window);
  HGDIOBJ old = ::SelectObject(dc, font);
  ::DrawTextW(dc, text, -1, &bounds, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return SIZE{bounds.right, bounds.bottom};
}

void CreateControls(HWND window, const std::wstring& program) {
  int id = 1000;
  for (const Place& place : kPlaces) {
    int width = Pixels(place.width);
    int height = Pixels(place.height);
    if (width == 0) {
      const SIZE text = TextSize(window, place.text);
      width = text.cx;
      height = text.cy;
    }
    // A combo box's height counts its dropped list: 300 twips at 15 a pixel are 20 pixels, so 220
    // are asked for.
    if (std::wstring(place.className) == L"COMBOBOX") height += 200;  // with its open list
    HWND control = ::CreateWindowExW(place.exStyle, place.className, place.text, place.style,
                                     Pixels(place.left), Pixels(place.top), width, height, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The id has already moved on by one here: 1002 means the control created as 1001, the second
    // row of kPlaces; 1005 and 1010 likewise mean the fifth and tenth rows.
    if (id == 1002) {  // the program box: the one program, shown
      ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(program.c_str()));
      ::SetWindowTextW(control, program.c_str());
    } else if (id == 1005) {  // the file box: the program's history
      for (int i = 0; i < 20; ++i) {
        const std::wstring file =
            L"C:\\users\\me\\Documents\\report-" + std::to_wstring(i) + L".txt";
        ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.c_str()));
      }
    } else if (id == 1010) {  // the window states
      for (const wchar_t* state : {L"通常", L"最小化", L"最大化"}) {
        ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state));
      }
      ::SendMessageW(control, CB_SETCURSEL, 0, 0);
    }
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // BeginPaint also validates the update region; without it Windows would go on sending
      // WM_PAINT.
      PAINTSTRUCT paint{};
      HDC dc = ::BeginPaint(window, &paint);
      // The two upright lines, at 15 twips a pixel at x = 376 in the shadow colour and x = 384 in
      // the highlight colour.
      for (int x : {5640, 5760}) {
        HPEN pen = ::CreatePen(PS_SOLID, 1,
                               ::GetSysColor(x == 5640 ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
        // The old pen is kept to be selected back, because a pen still selected into a device
        // context must not be deleted.
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::MoveToEx(dc, Pixels(x), Pixels(120), nullptr);
        ::LineTo(dc, Pixels(x), Pixels(2760));
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
      }
      ::EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  HDC screen = ::GetDC(nullptr);
  // Whole twips only: 96 dpi gives 15, 120 gives 12, 144 gives 10. It comes first because the
  // font, the frame and the controls are all computed from it.
  twipsPerPixel = 1440 / ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  // Nine points are 180 twips; at 15 a pixel the height is -(180 + 7) / 15 = -12. The minus sign
  // asks for a character height rather than a cell height.
  font = ::CreateFontW(-(9 * 20 + twipsPerPixel / 2) / twipsPerPixel, 0, 0, 0, FW_NORMAL, FALSE,
                       FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClass;
  ::RegisterClassExW(&windowClass);

  // WS_CLIPCHILDREN keeps the window's own background painting out of the controls' areas.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  // Starts as the client area and is grown by caption and borders, which moves left and top below
  // zero; the window's size is therefore the difference of the edges.
  RECT frame{0, 0, Pixels(kClientWidthTwips), Pixels(kClientHeightTwips)};
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND window = ::CreateWindowExW(exStyle, kClass, L"Velmora", style,
                                  work.left + (work.right - work.left - width) / 2,
                                  work.top + (work.bottom - work.top - height) / 2, width, height,
                                  nullptr, nullptr, instance, nullptr);
  // The controls are made while the window is still hidden, so its first paint already has them
  // all. The command line, without the executable's name, is the program text.
  CreateControls(window, commandLine);
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
  MSG message{};
  // GetMessageW returns 0 for WM_QUIT and -1 on failure; both end the loop.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Gives a plain window the dialog keys, such as Tab and the mnemonics. A message handled here
    // must not be dispatched a second time.
    if (::IsDialogMessageW(window, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
