/*
 * Implements the control tree. Components free their owned children. Controls keep their bounds,
 * visibility, caption, font and colour, and pass every change to the virtual Changed. Windowed
 * controls create or adopt a window, store a pointer to themselves in a window property and
 * subclass the window so that StaticWndProc sends its messages to the virtual WndProc. A parent
 * reflects WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* back to the child's object, and paints,
 * hit-tests and routes mouse input for its windowless graphic children. A hook on each thread
 * turns queued messages that should only ever be sent into WM_NULL.
 */
#include "Control.h"

#include <windowsx.h>

#include <algorithm>

namespace ui {

namespace {

// Name of the window property holding the TWinControl pointer; Attach sets it, FindControl reads
// it, and Forget and WM_NCDESTROY remove it.
constexpr char kControlProp[] = "ui.control";
constexpr char kWindowClass[] = "ui.Window";

ATOM RegisterOwnClass() {
  // The lambda runs on the first call only, so later calls return the same atom without
  // registering again.
  static const ATOM atom = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;  // replaced per window in CreateHandle
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExA(&wc);
  }();
  return atom;
}

// Each call yields a new ID: the first child window gets 1000, the next 1001, and so on.
int NextControlId() {
  static int next = 1000;  // above IDOK/IDCANCEL, which dialog navigation sends
  return next++;
}

// Messages whose parameters are addresses that the receiver reads or writes. The system
// never posts one of these: posted, the address is whatever the poster wrote.
bool CarriesPointer(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_SETTINGCHANGE:
    case WM_DEVMODECHANGE:
    case WM_GETMINMAXINFO:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_COPYDATA:
    case WM_NOTIFY:
    case WM_HELP:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_NCCALCSIZE:
    case WM_GETDLGCODE:
    case EM_GETSEL:
    case EM_GETRECT:
    case EM_SETRECT:
    case EM_SETRECTNP:
    case EM_REPLACESEL:
    case EM_GETLINE:
    case EM_SETTABSTOPS:
    case WM_NEXTMENU:
    case WM_SIZING:
    case WM_MOVING:
    case WM_MDICREATE:
      return true;
    default:
      return false;
  }
}

// Every message this thread's loops take from the queue, theirs or the system's (message
// boxes, menus), passes here before it is dispatched: one that cannot be genuine becomes
// WM_NULL.
LRESULT CALLBACK GuardPostedMessage(int code, WPARAM wParam, LPARAM lParam) {
  // Only HC_ACTION carries a message about to be returned to a loop; the MSG is rewritten in
  // place, so the loop then dispatches a WM_NULL with zero parameters, which does nothing.
  if (code == HC_ACTION) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (TWinControl::IsStrayPost(msg->hwnd, msg->message)) {
      msg->message = WM_NULL;
      msg->wParam = 0;
      msg->lParam = 0;
    }
  }
  // Every message, changed or not, is passed on to the next hook.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void GuardThreadMessages() {
  // Because the handle is thread_local, each thread installs the hook at most once, on its first
  // successful CreateHandle; nothing here unhooks it.
  thread_local const HHOOK hook =
      SetWindowsHookExA(WH_GETMESSAGE, GuardPostedMessage, nullptr, GetCurrentThreadId());
  (void)hook;
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
  // The erase-remove pair removes every occurrence of item, not just the first.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

COLORREF ColorToRGB(TColor color) {
  // With the top bit set, the low byte is a system colour index: clBtnFace becomes
  // GetSysColor(COLOR_BTNFACE). Any other value is returned as an RGB value unchanged.
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
  return color;
}

HFONT TFont::Create() const {
  // A negative height asks for the character height rather than the cell height, so Height 13
  // gives glyphs 13 pixels tall.
  return CreateFontA(-Height, 0, 0, 0, (Style & fsBold) ? FW_BOLD : FW_NORMAL,
                     (Style & fsItalic) != 0, (Style & fsUnderline) != 0,
                     (Style & fsStrikeOut) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     Name.c_str());
}

// ---- TComponent

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  // Being in the owner's list is what makes the owner delete this component later.
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    TComponent* child = components_.back();
    components_.pop_back();
    // Clearing owner_ first keeps the child's destructor from erasing itself from the vector being
    // walked here; the child was already popped.
    child->owner_ = nullptr;
    delete child;
  }
  // A component deleted before its owner leaves the owner's list, so the owner never frees it
  // twice.
  if (owner_) Erase(owner_->components_, this);
}

// ---- TControl

TControl::TControl(TComponent* Owner, TWinControl* Parent) : TComponent(Owner), parent_(Parent) {
  if (parent_) {
    // Font and colour are copied once, at construction; later changes to the parent are not passed
    // on by this code.
    font_ = parent_->font_;
    color_ = parent_->color_;
    parent_->controls_.push_back(this);
  }
}

TControl::~TControl() {
  if (parent_) {
    Erase(parent_->controls_, this);
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Width and height become right and bottom: (10, 20, 100, 30) gives {10, 20, 110, 50}. An
  // unchanged rectangle skips Changed, so the window is neither moved nor repainted.
  RECT bounds{left, top, left + width, top + height};
  if (EqualRect(&bounds, &bounds_)) return;
  bounds_ = bounds;
  Changed(Change::Bounds);
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(Change::Visible);
}

bool TControl::Showing() const {
  // Walks up the parent_ chain; one hidden ancestor is enough to return false.
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(Change::Enabled);
}

void TControl::SetCaption(const std::string& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed(Change::Caption);
}

void TControl::SetFont(const TFont& font) {
  if (font_ == font) return;
  font_ = font;
  Changed(Change::Font);
}

void TControl::SetFontColor(TColor color) {
  // The copy goes through SetFont, so the equality check and Changed(Font) behave exactly as for a
  // whole new font.
  TFont font = font_;
  font.Color = color;
  SetFont(font);
}

void TControl::SetFontStyle(TFontStyles style) {
  TFont font = font_;
  font.Style = style;
  SetFont(font);
}

void TControl::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed(Change::Color);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* Owner, TWinControl* Parent) : TControl(Owner, Parent) {}

TWinControl::~TWinControl() {
  // Children are orphaned, not deleted (their owner frees them), so their later destructors do not
  // touch this list.
  for (TControl* child : controls_) child->Orphan();
  controls_.clear();
  // DestroyWindow delivers WM_NCDESTROY through Dispatch. By then the object is only a
  // TWinControl, so overrides of WndProc are not reached.
  if (handle_) DestroyWindow(handle_);
}

void TWinControl::CreateHandle(const TCreateParams& params, int left, int top, int width,
                               int height) {
  // Records the bounds while handle_ is still null, so Changed does nothing yet.
  TControl::SetBounds(left, top, width, height);
  // A null ClassName selects this layer's class; ownClass_ later decides whether WndProc paints
  // the window itself.
  ownClass_ = params.ClassName == nullptr;
  const char* className = params.ClassName;
  if (ownClass_) {
    RegisterOwnClass();
    className = kWindowClass;
  }
  DWORD style = params.Style;
  // Visibility and enabled state set before creation become the initial window style.
  if (Visible()) style |= WS_VISIBLE;
  if (!Enabled()) style |= WS_DISABLED;
  HWND parentWnd = Parent() ? Parent()->Handle() : params.ParentWindow;
  // For a child window the menu argument is its control ID; other windows get none.
  HMENU id = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId()))
                                : nullptr;
  HWND wnd = CreateWindowExA(params.ExStyle, className, Caption().c_str(), style, left, top, width,
                             height, parentWnd, id, GetModuleHandleA(nullptr), nullptr);
  // If creation fails, handle_ stays null and the setters only update fields.
  if (!wnd) return;
  GuardThreadMessages();
  // Attach comes before the procedure swap, so StaticWndProc finds the object from its first
  // message. Messages sent during CreateWindowExA went to the class procedure.
  Attach(wnd);
  oldProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWndProc)));
  if (ownClass_) oldProc_ = nullptr;  // DefWindowProcA, reached through DefaultHandler
  // Creates the HFONT and sends WM_SETFONT, which creation itself could not do.
  Changed(Change::Font);
}

void TWinControl::Adopt(HWND wnd) {
  Attach(wnd);
  RECT r;
  GetWindowRect(wnd, &r);
  // The window rectangle is in screen coordinates; mapping its two corners gives coordinates in
  // the parent's client area.
  MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&r), 2);
  TControl::SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Gives the adopted window this control's font.
  Changed(Change::Font);
}

void TWinControl::Forget() {
  if (!handle_) return;
  // Removing the property and handle_ stops FindControl from finding the window and keeps
  // ~TWinControl from destroying it. Adopt never replaced the window procedure, so there is
  // nothing to restore.
  RemovePropA(handle_, kControlProp);
  handle_ = nullptr;
}

TAdoptedControl::TAdoptedControl(TComponent* Owner, TWinControl* Parent, HWND wnd)
    : TWinControl(Owner, Parent) {
  Adopt(wnd);
}

// Forgotten even when its window has gone: the base would otherwise destroy whatever
// window the stale handle names by now.
TAdoptedControl::~TAdoptedControl() { Forget(); }

void TWinControl::Attach(HWND wnd) {
  handle_ = wnd;
  SetPropA(wnd, kControlProp, this);
}

TWinControl* TWinControl::FindControl(HWND wnd) {
  // A null window gives null, as does a window without the property.
  return wnd ? static_cast<TWinControl*>(GetPropA(wnd, kControlProp)) : nullptr;
}

bool TWinControl::IsStrayPost(HWND wnd, UINT msg) {
  // These count as stray whatever the target, including windows this layer does not know.
  if (CarriesPointer(msg)) return true;
  // The system controls' own messages (list view, tab control) are sent by whoever uses
  // them, never posted.
  const TWinControl* control = FindControl(wnd);
  // Only subclassed system-class windows have oldProc_ set. A posted WM_USER + 5 to such a window
  // becomes WM_NULL, while the same post to an own-class or adopted window passes.
  return control && control->oldProc_ && msg >= WM_USER && msg < WM_APP;
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* self = FindControl(wnd);
  // Windows no longer attached get default handling.
  if (!self) return DefWindowProcA(wnd, msg, wParam, lParam);
  // An exception must not unwind through the system's code that called us.
  try {
    return self->Dispatch(msg, wParam, lParam);
  } catch (const std::exception& error) {
    ShowException(error);
  }
  // After an exception has been shown, the message's result is 0.
  return 0;
}

LRESULT TWinControl::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_NCDESTROY) return WndProc(msg, wParam, lParam);
  HWND wnd = handle_;
  // The class procedure runs first, while handle_ and oldProc_ are still set, because
  // DefaultHandler needs both. Only then are the procedure restored, the property removed and the
  // fields cleared, so the destructor finds no window to destroy.
  LRESULT result = DefaultHandler(msg, wParam, lParam);
  if (oldProc_) SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
  RemovePropA(wnd, kControlProp);
  handle_ = nullptr;
  oldProc_ = nullptr;
  return result;
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A saved window procedure must be called through CallWindowProcA, not directly.
  if (oldProc_) return CallWindowProcA(oldProc_, handle_, msg, wParam, lParam);
  return DefWindowProcA(handle_, msg, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // An lParam of 0 means a menu or accelerator command, not a notification from a control.
      if (lParam) {
        TWinControl* child = FindControl(reinterpret_cast<HWND>(lParam));
        // If the child's handler returns true, the message is handled and returns 0; otherwise it
        // continues to default handling.
        if (child && child != this && child->CommandNotify(HIWORD(wParam))) return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (!header) return 0;
      TWinControl* child = FindControl(header->hwndFrom);
      LRESULT result = 0;
      // Notify fills result, which becomes the message's return value when it reports the
      // notification handled.
      if (child && child != this && child->Notify(header, result)) return result;
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // A non-null brush becomes the child's background; null falls through to the system's
      // colours.
      if (TWinControl* child = FindControl(reinterpret_cast<HWND>(lParam)))
        if (HBRUSH brush = child->ControlColor(reinterpret_cast<HDC>(wParam)))
          return reinterpret_cast<LRESULT>(brush);
      break;
  }
  if (!ownClass_) {
    if (msg != WM_PAINT) return DefaultHandler(msg, wParam, lParam);
    // The system's control paints itself; windowless children go on top.
    RECT dirty{};
    // The update rectangle must be read before the class procedure validates the region. Graphic
    // children are then drawn over the control's own painting.
    GetUpdateRect(handle_, &dirty, FALSE);
    LRESULT result = DefaultHandler(msg, wParam, lParam);
    WindowDC dc(handle_);
    PaintGraphics(dc.get(), dirty);
    return result;
  }

  switch (msg) {
    case WM_GETFONT:
      // Returns the font made by the last Changed(Font), or null if none was made.
      return reinterpret_cast<LRESULT>(fontHandle_.get());
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(handle_, &client);
      // Returning 1 tells the system the background has been erased.
      FillRect(reinterpret_cast<HDC>(wParam), &client, BackgroundBrush());
      return 1;
    }
    case WM_PAINT: {
      PaintDC dc(handle_);
      Paint(dc.get(), dc.Dirty());
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(handle_, &client);
      Paint(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_MOUSEMOVE:
      MouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case WM_MOUSELEAVE:
      // TME_LEAVE fires once, so tracking is re-armed on the next move. The negative x also keeps
      // MouseMove from re-arming it here.
      tracking_ = false;
      MouseMove({-1, -1});
      return 0;
    case WM_SETCURSOR:
      // The hand cursor applies only over this window's client area and only for a graphic child
      // set to crHandPoint; every other case keeps the class cursor.
      if (reinterpret_cast<HWND>(wParam) == handle_ && LOWORD(lParam) == HTCLIENT) {
        POINT point;
        GetCursorPos(&point);
        ScreenToClient(handle_, &point);
        TGraphicControl* graphic = GraphicAt(point);
        if (graphic && graphic->Cursor == TCursor::crHandPoint) {
          SetCursor(LoadCursorA(nullptr, IDC_HAND));
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // Left is the default, and the right or middle messages override it: WM_MBUTTONUP gives
      // mbMiddle with down false. A double click counts as a press.
      TMouseButton button = TMouseButton::mbLeft;
      if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP) button = TMouseButton::mbRight;
      if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP) button = TMouseButton::mbMiddle;
      bool down = msg != WM_LBUTTONUP && msg != WM_RBUTTONUP && msg != WM_MBUTTONUP;
      // The message counts as handled only when a graphic child lies under the point.
      if (MouseButton(button, down, wParam, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
        return 0;
      break;
    }
  }
  return DefaultHandler(msg, wParam, lParam);
}

void TWinControl::Paint(HDC dc, const RECT& dirty) {
  RECT client;
  GetClientRect(handle_, &client);
  FillRect(dc, &client, BackgroundBrush());
  PaintGraphics(dc, dirty);
}

void TWinControl::PaintGraphics(HDC dc, const RECT& dirty) {
  // Children are painted in creation order, so later ones cover earlier ones; GraphicAt walks in
  // reverse so that the topmost one is hit.
  for (TControl* child : controls_) {
    auto* graphic = dynamic_cast<TGraphicControl*>(child);
    RECT overlap;
    if (!graphic || !graphic->Visible() || !IntersectRect(&overlap, &graphic->BoundsRect(), &dirty))
      continue;
    // Saving and restoring the DC stops one child's clipping and drawing state from reaching the
    // next.
    int saved = SaveDC(dc);
    const RECT& r = graphic->BoundsRect();
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    graphic->Paint(dc);
    RestoreDC(dc, saved);
  }
}

HBRUSH TWinControl::BackgroundBrush() {
  // The brush is cached with the colour it was made for and rebuilt only when Color() differs, or
  // on the first call.
  if (!brush_ || brushColor_ != Color()) {
    brush_.reset(CreateSolidBrush(ColorToRGB(Color())));
    brushColor_ = Color();
  }
  return brush_.get();
}

HBRUSH TWinControl::ControlColor(HDC dc) {
  // Sets the child's text and background colours in the DC; the returned brush fills the rest of
  // its background.
  SetTextColor(dc, ColorToRGB(Font().Color));
  SetBkColor(dc, ColorToRGB(Color()));
  return BackgroundBrush();
}

void TWinControl::Changed(Change what) {
  // Without a window, changes stay in the fields; CreateHandle applies them through the style and
  // Changed(Font).
  if (!handle_) return;
  switch (what) {
    case Change::Bounds:
      MoveWindow(handle_, Left(), Top(), Width(), Height(), TRUE);
      break;
    case Change::Visible:
      // SW_SHOWNA shows the window without activating it.
      ShowWindow(handle_, Visible() ? SW_SHOWNA : SW_HIDE);
      break;
    case Change::Enabled:
      EnableWindow(handle_, Enabled());
      break;
    case Change::Caption:
      SetWindowTextA(handle_, Caption().c_str());
      // Windows that paint their own text (panels, labels) are not repainted by a new title.
      InvalidateRect(handle_, nullptr, TRUE);
      break;
    case Change::Font:
      fontHandle_.reset(Font().Create());
      SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.get()), TRUE);
      break;
    case Change::Color:
      InvalidateRect(handle_, nullptr, TRUE);
      break;
  }
}

void TWinControl::SetFocus() {
  if (handle_) ::SetFocus(handle_);
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

bool TWinControl::TabStop() const {
  return handle_ && (GetWindowLongA(handle_, GWL_STYLE) & WS_TABSTOP) != 0;
}

void TWinControl::SetTabStop(bool tabStop) {
  if (!handle_) return;
  LONG style = GetWindowLongA(handle_, GWL_STYLE);
  SetWindowLongA(handle_, GWL_STYLE, tabStop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
}

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

TGraphicControl* TWinControl::GraphicAt(POINT point) const {
  // Walks in reverse so that, where children overlap, the last created (and painted) one wins.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    auto* graphic = dynamic_cast<TGraphicControl*>(*it);
    if (graphic && graphic->Visible() && PtInRect(&graphic->BoundsRect(), point)) return graphic;
  }
  return nullptr;
}

void TWinControl::MouseMove(POINT point) {
  TGraphicControl* now = GraphicAt(point);
  // Enter and leave fire only when the child under the cursor changes, leave before enter. hover_
  // is updated before the handlers run.
  if (now != hover_) {
    TGraphicControl* was = hover_;
    hover_ = now;
    if (was && was->OnMouseLeave) was->OnMouseLeave(was);
    if (now && now->OnMouseEnter) now->OnMouseEnter(now);
  }
  if (!tracking_ && point.x >= 0) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle_, 0};
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
}

bool TWinControl::MouseButton(TMouseButton button, bool down, WPARAM keys, POINT point) {
  TGraphicControl* graphic = GraphicAt(point);
  // A release over no graphic clears pressed_, so a press dragged off a child never clicks.
  if (!graphic) {
    if (!down) pressed_ = nullptr;
    return false;
  }
  if (down) {
    if (button == TMouseButton::mbLeft) pressed_ = graphic;
    // The MK_ flags come from the mouse message's wParam; a negative GetKeyState means Alt is
    // held.
    TShiftState shift = static_cast<TShiftState>(keys);
    if (GetKeyState(VK_MENU) < 0) shift |= MK_ALT;
    // Coordinates are relative to the child: (50, 30) over a child at (40, 20) gives X 10, Y 10.
    if (graphic->OnMouseDown)
      graphic->OnMouseDown(graphic, button, shift, point.x - graphic->Left(),
                           point.y - graphic->Top());
  } else if (button == TMouseButton::mbLeft) {
    // A click needs press and release over the same child; right and middle releases raise no
    // event.
    bool click = pressed_ == graphic;
    pressed_ = nullptr;
    if (click && graphic->OnClick) graphic->OnClick(graphic);
  }
  return true;
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* Owner, TWinControl* Parent)
    : TControl(Owner, Parent) {}

// Here, not in ~TControl: there the object is no longer a graphic control, and the parent
// would keep pointing at it for the next mouse move.
TGraphicControl::~TGraphicControl() {
  if (TWinControl* parent = Parent()) {
    if (parent->hover_ == this) parent->hover_ = nullptr;
    if (parent->pressed_ == this) parent->pressed_ = nullptr;
    // The repaint waits for WM_PAINT, by which time ~TControl has taken the child off the parent's
    // list, so its area is painted without it.
    Invalidate();
  }
}

void TGraphicControl::Invalidate() {
  if (Parent() && Parent()->Handle()) InvalidateRect(Parent()->Handle(), &BoundsRect(), TRUE);
}

void TGraphicControl::Changed(Change what) {
  // The old rectangle is already overwritten, so a bounds change repaints the whole parent rather
  // than only the new area.
  if (what == Change::Bounds && Parent() && Parent()->Handle()) {
    InvalidateRect(Parent()->Handle(), nullptr, TRUE);
    return;
  }
  Invalidate();
}

HFONT TGraphicControl::FontHandle() {
  // The font handle is kept with the TFont it was made from and rebuilt only when Font() differs.
  if (!font_ || !(fontOf_ == Font())) {
    font_.reset(Font().Create());
    fontOf_ = Font();
  }
  return font_.get();
}

}  // namespace ui
