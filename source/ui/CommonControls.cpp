/*
 * Wraps several Win32 common controls. TPageControl shows one child TTabSheet at a time and sizes
 * every page from its tab height. TTabControl turns selection notifications into
 * OnChanging/OnChange and paints most children over a cached picture of its own body. TListView
 * keeps each row as a TListItem owned by items_. A normal list hands the control the item's
 * pointer as lParam; an owner-data list answers display-info and find notifications from items_,
 * and TRedrawSuspended holds back its count update until a batch ends. TImageList owns its handle,
 * or shares one such as the system small-icon list.
 */
#include "CommonControls.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "StdControls.h"

namespace ui {

// ---- TTabSheet / TPageControl

TTabSheet::TTabSheet(TComponent* Owner, TPageControl* PageControl, const std::string& caption)
    : TWinControl(Owner, PageControl), pageControl_(PageControl) {
  // A page starts hidden and is registered before SetActivePage runs, so PageIndex can find it;
  // only the first page created becomes active.
  SetCaption(caption);
  TControl::SetVisible(false);
  pageControl_->pages_.push_back(this);
  RECT r = pageControl_->PageRect();
  TCreateParams params;
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_CONTROLPARENT;
  CreateHandle(params, r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (!pageControl_->active_) pageControl_->SetActivePage(this);
}

int TTabSheet::PageIndex() const {
  const auto& pages = pageControl_->pages_;
  // Position in pages_, which is creation order.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* Owner, TWinControl* Parent, int left, int top, int width,
                           int height)
    : TWinControl(Owner, Parent) {
  TCreateParams params;
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_CONTROLPARENT;
  CreateHandle(params, left, top, width, height);
}

RECT TPageControl::PageRect() const {
  // Client coordinates with a 4-pixel margin, starting below the reserved strip: 200x150 with
  // tabHeight_ 1 gives {4, 11, 196, 146}.
  return {4, 10 + tabHeight_, Width() - 4, Height() - 4};
}

void TPageControl::SetTabHeight(int height) {
  tabHeight_ = height;
  RECT r = PageRect();
  // Only pages that already exist are moved; a later page reads PageRect in its constructor.
  for (TTabSheet* page : pages_) page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // Also makes SetActivePage(nullptr) a no-op while no page is active.
  if (page == active_) return;
  // Focus inside the page that goes away would be left on a hidden window.
  HWND focus = GetFocus();
  // Read before the pages switch: afterwards the old page is hidden.
  bool hadFocus = active_ && focus && IsChild(active_->Handle(), focus);
  if (page) page->SetVisible(true);
  if (active_) active_->SetVisible(false);
  active_ = page;
  if (hadFocus && page) {
    // Takes the next tab stop after the page window in its top-level window, and moves focus there
    // only if that stop lies inside the new page; otherwise focus stays where it is.
    HWND first = GetNextDlgTabItem(GetAncestor(page->Handle(), GA_ROOT), page->Handle(), FALSE);
    if (first && IsChild(page->Handle(), first)) ::SetFocus(first);
  }
}

// ---- TTabControl

TTabControl::TTabControl(TComponent* Owner, TWinControl* Parent, int left, int top, int width,
                         int height)
    : TWinControl(Owner, Parent) {
  TCreateParams params;
  params.ClassName = WC_TABCONTROLA;
  params.Style |= WS_TABSTOP | WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_CONTROLPARENT;
  CreateHandle(params, left, top, width, height);
}

void TTabControl::AddTab(const std::string& caption) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption.c_str());
  // Inserting at TabCount() appends after the last tab.
  SendMessageA(Handle(), TCM_INSERTITEMA, TabCount(), reinterpret_cast<LPARAM>(&item));
}

int TTabControl::TabCount() const {
  return static_cast<int>(SendMessageA(Handle(), TCM_GETITEMCOUNT, 0, 0));
}

std::string TTabControl::TabCaption(int index) const {
  char buffer[256] = {};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  // Captions longer than the buffer come back truncated.
  item.cchTextMax = sizeof buffer;
  SendMessageA(Handle(), TCM_GETITEMA, index, reinterpret_cast<LPARAM>(&item));
  // The buffer starts zeroed, so a failed query returns "".
  return buffer;
}

void TTabControl::SetTabCaption(int index, const std::string& caption) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(caption.c_str());
  SendMessageA(Handle(), TCM_SETITEMA, index, reinterpret_cast<LPARAM>(&item));
}

int TTabControl::TabIndex() const {
  // -1 when no tab is selected.
  return static_cast<int>(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
}

void TTabControl::SetTabIndex(int index) { SendMessageA(Handle(), TCM_SETCURSEL, index, 0); }

HBRUSH TTabControl::BodyBrush() {
  RECT client;
  GetClientRect(Handle(), &client);
  // The brush is reused while the client size is unchanged; WM_SIZE also drops it.
  if (body_ && bodySize_.cx == client.right && bodySize_.cy == client.bottom) return body_.get();
  WindowDC screen(Handle());
  ScopedBitmap bitmap(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
  {
    MemoryDC dc(screen.get());
    SelectGuard select(dc.get(), bitmap.get());
    // The control paints its client area and background into the memory bitmap. The inner scope
    // deselects the bitmap and frees the DC before the bitmap becomes a brush pattern.
    SendMessageA(Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()),
                 PRF_CLIENT | PRF_ERASEBKGND);
  }
  body_.reset(CreatePatternBrush(bitmap.get()));
  bodySize_ = {client.right, client.bottom};
  return body_.get();
}

LRESULT TTabControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
    auto child = reinterpret_cast<HWND>(lParam);
    // TEdit children and windows that are not known controls get default handling.
    if (dynamic_cast<TEdit*>(FindControl(child)) == nullptr && FindControl(child)) {
      auto dc = reinterpret_cast<HDC>(wParam);
      POINT origin{0, 0};
      MapWindowPoints(child, Handle(), &origin, 1);
      // Shifts the pattern by the child's offset so it lines up with the body: a child at (20,30)
      // gets origin (-20,-30).
      SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(FindControl(child)->Font().Color));
      return reinterpret_cast<LRESULT>(BodyBrush());
    }
  }
  if (msg == WM_SIZE) body_.reset();
  return TWinControl::WndProc(msg, wParam, lParam);
}

bool TTabControl::Notify(NMHDR* header, LRESULT& result) {
  if (header->code == static_cast<UINT>(TCN_SELCHANGING)) {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    // Returning TRUE for TCN_SELCHANGING keeps the current tab.
    result = allow ? FALSE : TRUE;
    return true;
  }
  if (header->code == static_cast<UINT>(TCN_SELCHANGE)) {
    if (OnChange) OnChange(this);
    result = 0;
    return true;
  }
  return false;
}

// ---- TListItem

int TListItem::Index() const { return owner_->IndexOf(this); }

int TListItem::ImageIndex() const {
  // The answer is stored in the mutable imageIndex_, so the handler runs at most once per row;
  // with no handler the row keeps -1.
  if (imageIndex_ == TListView::kImageOnDemand)
    imageIndex_ = owner_->OnGetImageIndex ? owner_->OnGetImageIndex(*this) : -1;
  return imageIndex_;
}

std::string TListItem::SubItem(int i) const {
  return i >= 0 && i < static_cast<int>(subItems_.size()) ? subItems_[static_cast<size_t>(i)]
                                                          : std::string();
}

bool TListItem::Checked() const {
  UINT state = static_cast<UINT>(
      SendMessageA(owner_->Handle(), LVM_GETITEMSTATE, Index(), LVIS_STATEIMAGEMASK));
  // The state image index sits in bits 12-15; 2 is the ticked box.
  return (state >> 12) == 2;
}

void TListItem::SetChecked(bool checked) {
  LVITEMA item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  // Index 2 shows a ticked box, 1 an empty one.
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageA(owner_->Handle(), LVM_SETITEMSTATE, Index(), reinterpret_cast<LPARAM>(&item));
}

bool TListItem::Selected() const {
  // The mask limits the answer to the selected bit.
  return SendMessageA(owner_->Handle(), LVM_GETITEMSTATE, Index(), LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool selected) {
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED;
  item.state = selected ? LVIS_SELECTED : 0;
  SendMessageA(owner_->Handle(), LVM_SETITEMSTATE, Index(), reinterpret_cast<LPARAM>(&item));
}

void TListItem::SetFocused(bool focused) {
  LVITEMA item{};
  item.stateMask = LVIS_FOCUSED;
  item.state = focused ? LVIS_FOCUSED : 0;
  SendMessageA(owner_->Handle(), LVM_SETITEMSTATE, Index(), reinterpret_cast<LPARAM>(&item));
}

// FALSE asks for the whole row to be scrolled into view, not just part of it.
void TListItem::MakeVisible() { SendMessageA(owner_->Handle(), LVM_ENSUREVISIBLE, Index(), FALSE); }

// ---- TListView

TListView::TListView(TComponent* Owner, TWinControl* Parent, int left, int top, int width,
                     int height, const TListViewParams& params)
    : TWinControl(Owner, Parent) {
  TCreateParams create;
  create.ClassName = WC_LISTVIEWA;
  // LVS_SHAREIMAGELISTS keeps the control from destroying the image lists given to it.
  create.Style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHAREIMAGELISTS;
  if (!params.ShowColumnHeaders) create.Style |= LVS_NOCOLUMNHEADER;
  if (!params.HideSelection) create.Style |= LVS_SHOWSELALWAYS;
  if (params.SortByCaption) create.Style |= LVS_SORTASCENDING;
  ownerData_ = params.OwnerData;
  if (ownerData_) create.Style |= LVS_OWNERDATA;
  create.ExStyle = WS_EX_CLIENTEDGE;
  CreateHandle(create, left, top, width, height);
  DWORD ex = 0;
  if (params.CheckBoxes) ex |= LVS_EX_CHECKBOXES;
  if (params.RowSelect) ex |= LVS_EX_FULLROWSELECT;
  // The mask equals the value, so only these two styles change; with ex 0 nothing changes.
  SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
}

void TListView::AddColumn(const std::string& caption, int width) {
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<char*>(caption.c_str());
  column.cx = width;
  // columns_ is both the insert position and the count that Add and FillLastColumn rely on.
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, columns_++, reinterpret_cast<LPARAM>(&column));
}

void TListView::SetSmallImages(HIMAGELIST images) {
  SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

int TListView::Count() const {
  // An owner-data control holds no rows, so items_ is the count.
  if (ownerData_) return static_cast<int>(items_.size());
  return static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0));
}

TListItem* TListView::Entry(int index) const {
  return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void TListView::SyncCount() {
  // LVSICF_NOSCROLL keeps the scroll position while the count changes.
  SendMessageA(Handle(), LVM_SETITEMCOUNT, items_.size(), LVSICF_NOSCROLL);
}

int TListView::IndexOf(const TListItem* item) const {
  if (ownerData_) {
    // A linear scan; -1 when the item is not in this list.
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& owned) { return owned.get() == item; });
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
  }
  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = reinterpret_cast<LPARAM>(item);
  // Searches from the top for the row whose lParam is this item's pointer, as Add stored it; -1
  // when none matches.
  return static_cast<int>(SendMessageA(Handle(), LVM_FINDITEMA, -1, reinterpret_cast<LPARAM>(&find)));
}

TListItem* TListView::Item(int index) const {
  if (ownerData_) return Entry(index);
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // An out-of-range index fails the query and yields nullptr.
  if (!SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<TListItem*>(item.lParam);
}

TListItem* TListView::Add(const std::string& caption, const std::vector<std::string>& subItems,
                          int imageIndex) {
  auto owned = std::make_unique<TListItem>();
  TListItem* entry = owned.get();
  entry->owner_ = this;
  entry->caption_ = caption;
  entry->subItems_ = subItems;
  entry->imageIndex_ = imageIndex;
  items_.push_back(std::move(owned));
  if (ownerData_) {
    // Inside a TRedrawSuspended block the count is sent once, by its destructor, instead of once
    // per row.
    if (!updating_) SyncCount();
    return entry;
  }

  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  // Appended: the list mirrors items_, so no count is asked for.
  item.iItem = static_cast<int>(items_.size()) - 1;
  item.pszText = const_cast<char*>(caption.c_str());
  // I_IMAGECALLBACK makes the control ask through LVN_GETDISPINFO, which calls ImageIndex.
  item.iImage = imageIndex == kImageOnDemand ? I_IMAGECALLBACK : imageIndex;
  item.lParam = reinterpret_cast<LPARAM>(entry);
  // The control may place the row elsewhere (SortByCaption), so the returned index is used for the
  // sub-items.
  int index = static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  // Sub-items are kept for the program; only the columns that exist are shown.
  for (int i = 0; i + 1 < columns_ && i < static_cast<int>(subItems.size()); ++i) {
    LVITEMA sub{};
    sub.iSubItem = i + 1;
    sub.pszText = const_cast<char*>(subItems[static_cast<size_t>(i)].c_str());
    SendMessageA(Handle(), LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&sub));
  }
  return entry;
}

void TListView::Delete(int index) {
  if (ownerData_) {
    // An index outside items_ is ignored. Erasing shifts the rows after it down by one.
    if (!Entry(index)) return;
    SendMessageA(Handle(), LVM_DELETEITEM, index, 0);
    items_.erase(items_.begin() + index);
    return;
  }
  TListItem* entry = Item(index);
  SendMessageA(Handle(), LVM_DELETEITEM, index, 0);
  // The TListItem is destroyed only after the control has let go of the row that pointed to it.
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [&](const auto& owned) { return owned.get() == entry; }),
               items_.end());
}

void TListView::Clear() {
  // Notify answers LVN_DELETEALLITEMS with TRUE, so no per-row deletions are reported.
  SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
  items_.clear();
}

void TListView::FillLastColumn() {
  // LVSCW_AUTOSIZE_USEHEADER on the last column stretches it to the control's right edge.
  if (columns_ > 0) SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, columns_ - 1, LVSCW_AUTOSIZE_USEHEADER);
}

TListItem* TListView::Selected() const {
  // Starts from the top; with single selection the first selected row is the only one.
  int index = static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, -1, LVNI_SELECTED));
  return index < 0 ? nullptr : Item(index);
}

TListItem* TListView::FindBySubItem(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->SubItem(0) == text) return Item(i);
  return nullptr;
}

int TListView::FindByCaption(const NMLVFINDITEMA& find, const std::string& text) const {
  const int count = static_cast<int>(items_.size());
  // Only string searches are answered; anything else gets -1.
  if (count == 0 || !(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL))) return -1;
  const bool partial = (find.lvfi.flags & LVFI_PARTIAL) != 0;
  const int start = find.iStart >= 0 && find.iStart < count ? find.iStart : 0;
  // With count 10 and iStart 7, no wrap checks rows 7-9; LVFI_WRAP checks 7-9 and then 0-6.
  const int span = (find.lvfi.flags & LVFI_WRAP) ? count : count - start;
  for (int k = 0; k < span; ++k) {
    const int i = (start + k) % count;
    const std::string& caption = items_[static_cast<size_t>(i)]->caption_;
    if (partial ? caption.size() < text.size() : caption.size() != text.size()) continue;
    // Compares only text.size() characters, ignoring case: a partial search matches a prefix, and
    // an exact search has already required equal length.
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, caption.c_str(), static_cast<int>(text.size()),
                       text.c_str(), static_cast<int>(text.size())) == CSTR_EQUAL)
      return i;
  }
  return -1;
}

bool TListView::AnswerDisplayInfo(NMHDR* header) {
  const bool wide = header->code == LVN_GETDISPINFOW;
  // Both forms share the layout; only the text buffer's characters differ.
  LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
  const TListItem* entry = ownerData_ ? Entry(item.iItem) : reinterpret_cast<const TListItem*>(item.lParam);
  // Still reported as handled, so the control gets no text or image for that row.
  if (!entry) return true;
  if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) {
    item.iImage = entry->ImageIndex();
    // LVIF_DI_SETITEM makes the control keep the image, so it stops asking for this row.
    if (!ownerData_) item.mask |= LVIF_DI_SETITEM;
  }
  if (ownerData_ && (item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    // Column n shows SubItem(n - 1); a missing sub-item shows "".
    const std::string text = item.iSubItem == 0 ? entry->Caption() : entry->SubItem(item.iSubItem - 1);
    if (wide) {
      auto* out = reinterpret_cast<wchar_t*>(item.pszText);
      // At most cchTextMax - 1 characters are written, leaving room for the terminator; a failed
      // conversion leaves an empty string.
      const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out, item.cchTextMax - 1);
      out[n > 0 ? n : 0] = L'\0';
    } else {
      // Truncates to fit, terminator included.
      lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
    }
  }
  return true;
}

bool TListView::Notify(NMHDR* header, LRESULT& result) {
  if (header->code == LVN_GETDISPINFOA || header->code == LVN_GETDISPINFOW) {
    result = 0;
    return AnswerDisplayInfo(header);
  }
  // Keyboard search in an owner-data list: the control cannot read the captions itself.
  if (ownerData_ && (header->code == LVN_ODFINDITEMA || header->code == LVN_ODFINDITEMW)) {
    const auto& find = *reinterpret_cast<const NMLVFINDITEMA*>(header);
    std::string text;
    if (header->code == LVN_ODFINDITEMW) {
      const auto* wide = reinterpret_cast<const NMLVFINDITEMW*>(header)->lvfi.psz;
      if (wide) {
        char buffer[MAX_PATH] = {};
        // The last byte of the buffer stays zero, so truncated text is still terminated.
        WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
        text = buffer;
      }
    } else if (find.lvfi.psz) {
      // Reads at most MAX_PATH characters.
      text.assign(find.lvfi.psz, strnlen(find.lvfi.psz, MAX_PATH));
    }
    // The answer is the matching row's index, or -1.
    result = FindByCaption(find, text);
    return true;
  }
  // No row needs its own deletion notice: thousands of them made closing slow.
  if (header->code == LVN_DELETEALLITEMS) {
    result = TRUE;
    return true;
  }
  if (header->code != LVN_ITEMCHANGED) return false;
  auto* change = reinterpret_cast<NMLISTVIEW*>(header);
  result = 0;
  // Row -1 is every row at once: how an owner-data list reports that its selection was cleared.
  auto* entry = change->iItem < 0 ? nullptr
                : ownerData_      ? Entry(change->iItem)
                                  : reinterpret_cast<TListItem*>(change->lParam);
  TItemChange kind = TItemChange::ctState;
  // If text and image both changed, ctImage wins; anything else counts as ctState.
  if (change->uChanged & LVIF_TEXT) kind = TItemChange::ctText;
  if (change->uChanged & LVIF_IMAGE) kind = TItemChange::ctImage;
  if (OnChange) OnChange(this, entry, kind);
  // State image 1 is the empty box, 2 the ticked one; 0 is a row that has no box yet.
  const UINT before = (change->uOldState & LVIS_STATEIMAGEMASK) >> 12;
  const UINT after = (change->uNewState & LVIS_STATEIMAGEMASK) >> 12;
  // before == 0 leaves out the first state image a new row gets, so adding rows reports no checks.
  if (OnItemChecked && (change->uChanged & LVIF_STATE) && before != 0 && before != after && entry)
    OnItemChecked(this, entry, after == 2);
  return true;
}

TRedrawSuspended::TRedrawSuspended(TListView& list) : list_(list) {
  // The counter lets blocks nest; only the outermost end syncs the count.
  ++list_.updating_;
  SendMessageA(list_.Handle(), WM_SETREDRAW, FALSE, 0);
}

TRedrawSuspended::~TRedrawSuspended() {
  if (--list_.updating_ == 0 && list_.ownerData_) list_.SyncCount();
  SendMessageA(list_.Handle(), WM_SETREDRAW, TRUE, 0);
  // Invalidates the whole client area and erases it, so the batch is repainted once.
  InvalidateRect(list_.Handle(), nullptr, TRUE);
}

// ---- TImageList

TImageList::TImageList(TComponent* Owner, int width, int height, UINT flags)
    : TComponent(Owner), handle_(ImageList_Create(width, height, flags, 0, 4)) {}

// share_ keeps the destructor and SetHandle from destroying the shared list.
TImageList::TImageList(TComponent* Owner, HIMAGELIST shared) : TComponent(Owner), handle_(shared), share_(true) {}

TImageList::~TImageList() {
  // Only a list this wrapper owns is destroyed.
  if (handle_ && !share_) ImageList_Destroy(handle_);
}

void TImageList::SetHandle(HIMAGELIST handle, bool share) {
  // Passing the current handle again keeps it alive; only a different, owned handle is destroyed.
  if (handle_ && !share_ && handle_ != handle) ImageList_Destroy(handle_);
  handle_ = handle;
  share_ = share;
}

int TImageList::Width() const {
  int w = 0, h = 0;
  // w and h start at 0, so a failed query reports 0.
  ImageList_GetIconSize(handle_, &w, &h);
  return w;
}

int TImageList::Height() const {
  int w = 0, h = 0;
  ImageList_GetIconSize(handle_, &w, &h);
  return h;
}

int TImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_) : 0; }

// A null icon returns -1 without touching the list.
int TImageList::AddIcon(HICON icon) { return icon ? ImageList_AddIcon(handle_, icon) : -1; }

void TImageList::Clear() {
  // Index -1 removes every image.
  if (handle_) ImageList_Remove(handle_, -1);
}

void TImageList::Assign(const TImageList& other) {
  // The duplicate is owned by this wrapper; the old handle is destroyed unless shared.
  SetHandle(ImageList_Duplicate(other.handle_), false);
}

void TImageList::AddImages(const TImageList& other) {
  for (int i = 0; i < other.Count(); ++i) {
    // ScopedIcon frees the icon GetIcon made once AddIcon has copied its image.
    ScopedIcon icon(other.GetIcon(i));
    AddIcon(icon.get());
  }
}

HICON TImageList::GetIcon(int index) const {
  return handle_ ? ImageList_GetIcon(handle_, index, ILD_NORMAL) : nullptr;
}

TImageList* SystemSmallImages(TComponent* Owner) {
  // One list for the whole process that lives as long as it, so the shell is asked once:
  // the question costs milliseconds every time.
  static const HIMAGELIST systemList = [] {
    SHFILEINFOA info{};
    // With SHGFI_SYSICONINDEX the return value is the system image list handle.
    return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  }();
  // Each call makes a new wrapper for Owner; every wrapper shares the same list.
  return systemList ? new TImageList(Owner, systemList) : nullptr;
}

}  // namespace ui
