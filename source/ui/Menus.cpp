/*
 * Turns a TMenuItem tree into a native popup menu each time it is shown, then maps the chosen
 * command back to its item. TMenuItem keeps a parent link and a child list, and Insert, Remove and
 * the destructor keep the two in step. ShownItems filters separators, and WithHotkeys assigns
 * access keys at the top level only. MenuBuilder creates the HMENU, numbers every item and keeps
 * the item pictures alive for its own lifetime. TPopupMenu::Popup runs the modal menu, then looks
 * for the returned id among the items still reachable before calling Click.
 */
#include "Menus.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "CommonControls.h"
#include "Forms.h"
#include "StdControls.h"

namespace ui {

// ---- TMenuItem

TMenuItem::TMenuItem(TComponent* Owner, const std::string& caption)
    : TComponent(Owner), Caption(caption) {}

TMenuItem::~TMenuItem() {
  // Each child's destructor removes itself from items_, so this loop shrinks the list until it is
  // empty.
  Clear();
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  // The item leaves its old parent first, so an item re-inserted into this same parent is placed
  // by an index counted without its old place; index must lie in 0..Count().
  if (item->parent_) item->parent_->Remove(item);
  item->parent_ = this;
  items_.insert(items_.begin() + index, item);
}

void TMenuItem::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  item->parent_ = nullptr;
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();  // each leaves the list itself
}

void TMenuItem::Click() {
  // A disabled item ignores the click, even when it is chosen from code.
  if (Enabled && OnClick) OnClick(this);
}

// ---- Building the menu

namespace {

// The visible items, without separators first, last or after another separator.
std::vector<TMenuItem*> ShownItems(const TMenuItem& parent) {
  std::vector<TMenuItem*> shown;
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (!item->Visible) continue;
    // Example: items "-", "A", "-", "-", "B", "-" give "A", "-", "B", and the loop below drops the
    // trailing separator. Hidden items are skipped first, so separators around a hidden item still
    // merge.
    if (item->IsLine() && (shown.empty() || shown.back()->IsLine())) continue;
    shown.push_back(item);
  }
  while (!shown.empty() && shown.back()->IsLine()) shown.pop_back();
  return shown;
}

// Gives each caption a free access key where it lacks one or repeats one above it.
std::vector<std::string> WithHotkeys(const std::vector<TMenuItem*>& items) {
  std::vector<std::string> captions;
  std::string taken;
  for (TMenuItem* item : items) {
    std::string caption = item->Caption;
    if (item->IsLine()) {
      captions.push_back(caption);
      continue;
    }
    char key = AcceleratorOf(caption);
    // A caption that keeps its own key reserves that key, even if a later caption without a key
    // would have chosen it.
    if (key && taken.find(key) == std::string::npos) {
      taken += key;
      captions.push_back(caption);
      continue;
    }
    // Drop the taken marker, then mark the first free letter or digit.
    std::string plain;
    for (size_t i = 0; i < caption.size(); ++i) {
      // Skips a lone '&' but copies "&&" whole, so a literal ampersand survives: "R&&&D" becomes
      // "R&&D".
      if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
      plain += caption[i];
      if (caption[i] == '&') plain += caption[++i];
    }
    caption = plain;
    // Example with 'f' taken: "&File" becomes "File", 'F' is passed over, and 'i' is free, giving
    // "F&ile". If no letter or digit is free, the caption is kept with no marker at all.
    for (size_t i = 0; i < plain.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(plain[i]);
      // Jumps over the second half of "&&", so a literal ampersand is never chosen as the key.
      if (plain[i] == '&') {
        ++i;
        continue;
      }
      if (!std::isalnum(c)) continue;
      char lower = static_cast<char>(std::tolower(c));
      if (taken.find(lower) != std::string::npos) continue;
      taken += lower;
      caption = plain.substr(0, i) + "&" + plain.substr(i);
      break;
    }
    captions.push_back(caption);
  }
  return captions;
}

// A 32-bit premultiplied bitmap of an icon, for a menu item's picture.
HBITMAP IconBitmap(HICON icon, int width, int height) {
  void* bits = nullptr;
  HBITMAP bitmap = CreateDib32(width, height, &bits);
  if (!bitmap) return nullptr;
  MemoryDC dc;
  // The guard is declared after the DC, so the bitmap is deselected before the DC is deleted and
  // can then be returned.
  SelectGuard select(dc.get(), bitmap);
  DrawIconEx(dc.get(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  return bitmap;
}

class MenuBuilder {
 public:
  explicit MenuBuilder(TImageList* images) : images_(images) {}

  // Only the top level gets automatic access keys; the recursive calls for submenus pass false and
  // keep their captions as written.
  HMENU Build(const TMenuItem& parent, bool topLevel) {
    HMENU menu = CreatePopupMenu();
    std::vector<TMenuItem*> items = ShownItems(parent);
    std::vector<std::string> captions;
    if (topLevel) {
      captions = WithHotkeys(items);
    } else {
      for (TMenuItem* item : items) captions.push_back(item->Caption);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      TMenuItem* item = items[i];
      if (item->IsLine()) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID;
      // Points into captions, which outlives the InsertMenuItemA call below.
      info.dwTypeData = const_cast<char*>(captions[i].c_str());
      info.fState = (item->Enabled ? MFS_ENABLED : MFS_DISABLED) |
                    (item->Checked ? MFS_CHECKED : MFS_UNCHECKED);
      // Ids start at 1 and keep counting through all submenus, so one map covers the whole tree
      // and 0 never names an item.
      info.wID = NextId(item);
      if (item->Count() > 0) {
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = Build(*item, false);
      }
      if (images_ && item->ImageIndex >= 0 && item->ImageIndex < images_->Count()) {
        ScopedIcon icon(images_->GetIcon(item->ImageIndex));
        if (HBITMAP bitmap = IconBitmap(icon.get(), images_->Width(), images_->Height())) {
          // bitmaps_ keeps the bitmap until the builder is destroyed.
          bitmaps_.emplace_back(bitmap);
          info.fMask |= MIIM_BITMAP;
          info.hbmpItem = bitmap;
        }
      }
      InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &info);
    }
    return menu;
  }

  TMenuItem* ItemOf(UINT id) const {
    auto found = ids_.find(id);
    return found == ids_.end() ? nullptr : found->second;
  }

 private:
  UINT NextId(TMenuItem* item) {
    UINT id = static_cast<UINT>(ids_.size()) + 1;
    ids_[id] = item;
    return id;
  }
  TImageList* images_;
  std::map<UINT, TMenuItem*> ids_;
  std::vector<ScopedBitmap> bitmaps_;
};

}  // namespace

// ---- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* Owner) : TComponent(Owner), items_(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu() { delete items_; }

std::vector<std::string> TPopupMenu::DisplayedCaptions() {
  std::vector<TMenuItem*> shown = ShownItems(*items_);
  // The same filtering and access keys as Popup's top level, without building a menu.
  std::vector<std::string> captions = WithHotkeys(shown);
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i]->IsLine()) captions[i].clear();
  return captions;
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  MenuBuilder builder(Images);
  // Declared after builder, so the menu and its submenus are destroyed before the bitmaps they
  // show.
  ScopedMenu menu(builder.Build(*items_, true));
  HWND owner = Application().Handle();
  UINT flags = TPM_RETURNCMD | TPM_LEFTALIGN |
               (TrackButton == TTrackButton::tbLeftButton ? TPM_LEFTBUTTON : TPM_RIGHTBUTTON);
  Application().MenuOpened();
  // With TPM_RETURNCMD the call returns the chosen id instead of sending WM_COMMAND, or 0 when the
  // menu is dismissed, which ItemOf maps to nullptr.
  UINT id = static_cast<UINT>(TrackPopupMenuEx(menu.get(), flags, x, y, owner, nullptr));
  Application().MenuClosed();
  // Lets the menu close properly when it was opened from the notification area.
  PostMessageA(owner, WM_NULL, 0, 0);
  // The item could have been freed by a message dispatched while the menu was open; the
  // builder's map then points at nothing, so look it up among the live items first.
  TMenuItem* chosen = builder.ItemOf(id);
  if (!chosen) return;
  // A depth-first walk from the root over the current tree; chosen is compared by pointer only,
  // and clicked only if it is found here.
  std::vector<TMenuItem*> stack{items_};
  while (!stack.empty()) {
    TMenuItem* item = stack.back();
    stack.pop_back();
    if (item == chosen) {
      // Whoever popped the menu up may be a window procedure of the system's.
      try {
        chosen->Click();
      } catch (const std::exception& error) {
        ShowException(error);
      }
      return;
    }
    for (int i = 0; i < item->Count(); ++i) stack.push_back(item->Items(i));
  }
}

}  // namespace ui
