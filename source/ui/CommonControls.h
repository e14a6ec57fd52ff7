// The common controls the forms use: a page control without tabs of its own, a tab
// control, a report-style list view and image lists.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "Control.h"

namespace ui {

class TPageControl;

// One page; its children are placed in its own client coordinates.
class TTabSheet : public TWinControl {
 public:
  TTabSheet(TComponent* Owner, TPageControl* PageControl, const std::string& caption);
  TPageControl* PageControl() const { return pageControl_; }
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible) { tabVisible_ = visible; }

 private:
  TPageControl* pageControl_;
  bool tabVisible_ = true;
};

// Shows one of its pages at a time. It draws no tabs: the program switches pages itself,
// and the tab height only reserves the strip above the pages.
class TPageControl : public TWinControl {
 public:
  TPageControl(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return active_; }
  int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
  void SetActivePage(TTabSheet* page);
  void SetActivePageIndex(int index) { SetActivePage(Pages(index)); }
  void SetTabHeight(int height);
  // Where a page lies in the control's client area.
  RECT PageRect() const;

 private:
  friend class TTabSheet;
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
  int tabHeight_ = 1;
};

using TTabChangingEvent = std::function<void(TComponent* Sender, bool& AllowChange)>;

// A row of tabs over one client area; selecting a tab changes nothing but TabIndex.
class TTabControl : public TWinControl {
 public:
  TTabControl(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height);

  void AddTab(const std::string& caption);
  int TabCount() const;
  std::string TabCaption(int index) const;
  void SetTabCaption(int index, const std::string& caption);
  int TabIndex() const;
  // From code: neither OnChanging nor OnChange runs.
  void SetTabIndex(int index);

  TTabChangingEvent OnChanging;  // before the user moves to another tab
  TNotifyEvent OnChange;         // after

 protected:
  bool Notify(NMHDR* header, LRESULT& result) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Children show the control's own body behind them (white under a theme, not button face).
  HBRUSH BodyBrush();
  ScopedBrush body_;
  SIZE bodySize_{};
};

class TListView;

class TListItem {
 public:
  int Index() const;
  const std::string& Caption() const { return caption_; }
  // Sub-item i (0 = the first column after the caption); "" when there is none.
  std::string SubItem(int i) const;
  const std::vector<std::string>& SubItems() const { return subItems_; }
  // A row added with kImageOnDemand asks its list's OnGetImageIndex here, once.
  int ImageIndex() const;
  bool Checked() const;
  void SetChecked(bool checked);
  bool Selected() const;
  void SetSelected(bool selected);
  void SetFocused(bool focused);
  void MakeVisible();

 private:
  friend class TListView;
  TListView* owner_ = nullptr;
  std::string caption_;
  std::vector<std::string> subItems_;
  mutable int imageIndex_ = -1;
};

enum class TItemChange { ctText, ctImage, ctState };
using TLVChangeEvent = std::function<void(TComponent* Sender, TListItem* Item, TItemChange Change)>;
using TLVCheckedEvent = std::function<void(TComponent* Sender, TListItem* Item, bool Checked)>;
using TLVImageEvent = std::function<int(const TListItem& Item)>;

struct TListViewParams {
  bool CheckBoxes = false;
  bool ShowColumnHeaders = true;
  bool RowSelect = false;
  bool SortByCaption = false;
  bool HideSelection = true;
  // The control holds no rows and asks for the ones it shows, so thousands of rows cost
  // nothing to add or to destroy. Not with CheckBoxes or SortByCaption.
  bool OwnerData = false;
};

// Report style, read-only captions, single selection.
class TListView : public TWinControl {
 public:
  TListView(TComponent* Owner, TWinControl* Parent, int left, int top, int width, int height,
            const TListViewParams& params = {});

  void AddColumn(const std::string& caption, int width);
  // Not owned: the list never destroys the image list.
  void SetSmallImages(HIMAGELIST images);

  // An image index for Add that leaves the image to OnGetImageIndex, asked only when the row
  // is first drawn or read: a long list then pays only for the rows that are seen.
  static constexpr int kImageOnDemand = -3;

  int Count() const;
  TListItem* Item(int index) const;
  TListItem* Add(const std::string& caption, const std::vector<std::string>& subItems = {},
                 int imageIndex = -1);
  void Delete(int index);
  void Clear();
  TListItem* Selected() const;
  // The first item, from the top, whose first sub-item equals text exactly; nullptr when none.
  TListItem* FindBySubItem(const std::string& text) const;

  // Makes the last column take the rest of the client width.
  void FillLastColumn();

  // Item is nullptr for a change of every row at once.
  TLVChangeEvent OnChange;
  // After OnChange, when a row's check box went on or off (not when a row is added).
  TLVCheckedEvent OnItemChecked;
  TLVImageEvent OnGetImageIndex;

 protected:
  bool Notify(NMHDR* header, LRESULT& result) override;
  HBRUSH ControlColor(HDC) override { return nullptr; }

 private:
  friend class TListItem;
  friend class TRedrawSuspended;
  int IndexOf(const TListItem* item) const;
  TListItem* Entry(int index) const;
  void SyncCount();
  bool AnswerDisplayInfo(NMHDR* header);
  int FindByCaption(const NMLVFINDITEMA& find, const std::string& text) const;
  std::vector<std::unique_ptr<TListItem>> items_;
  int columns_ = 0;
  bool ownerData_ = false;
  int updating_ = 0;
};

// Stops a list from repainting while rows come and go, and repaints it once at the end: a
// fill of thousands of rows would otherwise take seconds. An owner-data list learns its new
// row count at the end.
class TRedrawSuspended {
 public:
  explicit TRedrawSuspended(TListView& list);
  TRedrawSuspended(const TRedrawSuspended&) = delete;
  TRedrawSuspended& operator=(const TRedrawSuspended&) = delete;
  ~TRedrawSuspended();

 private:
  TListView& list_;
};

class TImageList : public TComponent {
 public:
  TImageList(TComponent* Owner, int width = 16, int height = 16,
             UINT flags = ILC_COLOR32 | ILC_MASK);
  // Shares a list it never destroys (a system list).
  TImageList(TComponent* Owner, HIMAGELIST shared);
  ~TImageList() override;

  HIMAGELIST Handle() const { return handle_; }
  // Takes a handle; with share the list never destroys it (a system list).
  void SetHandle(HIMAGELIST handle, bool share = false);
  bool ShareImages() const { return share_; }
  int Width() const;
  int Height() const;
  int Count() const;
  // Adds a copy of the icon's image; the index, or -1.
  int AddIcon(HICON icon);
  void Clear();
  // Replaces the images with copies of other's.
  void Assign(const TImageList& other);
  void AddImages(const TImageList& other);
  // A new icon of image index (the caller owns it), or nullptr.
  HICON GetIcon(int index) const;

 private:
  HIMAGELIST handle_ = nullptr;
  bool share_ = false;
};

// A wrapper owned by Owner around the system's small-icon list, which it shares and never
// destroys; nullptr when the system gives none.
TImageList* SystemSmallImages(TComponent* Owner);

}  // namespace ui
