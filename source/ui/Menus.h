// Popup menus built afresh from their items at every popup.
//
// Both popups apply the two automatic rules of menus: every visible top-level item whose
// caption has no access key, or one already taken above it, gets a free letter or digit of
// its caption; and no separator shows first, last or right after another one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Control.h"

namespace ui {

class TImageList;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* Owner, const std::string& caption = "");
  // Frees its sub-items and leaves its parent item.
  ~TMenuItem() override;

  std::string Caption;  // "-" is a separator line
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
  int ImageIndex = -1;
  TNotifyEvent OnClick;

  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);  // does not free it
  void Clear();                  // frees every sub-item
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }
  bool IsLine() const { return Caption == "-"; }
  void Click();

 private:
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

enum class TTrackButton { tbRightButton, tbLeftButton };

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* Owner);
  ~TPopupMenu() override;

  TMenuItem* Items() const { return items_; }
  TImageList* Images = nullptr;  // not owned
  bool AutoPopup = true;
  TTrackButton TrackButton = TTrackButton::tbRightButton;
  TNotifyEvent OnPopup;

  // Runs OnPopup, shows the menu at the screen point and, once it has closed, the chosen
  // item's OnClick.
  void Popup(int x, int y);
  // What Popup would show, top level: the captions as displayed ("" for a separator).
  std::vector<std::string> DisplayedCaptions();

 private:
  TMenuItem* items_;
};

}  // namespace ui
