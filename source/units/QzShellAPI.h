// The shell's notification-area call and the record it takes, as the tray icon uses them.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>

// The notification-icon record in its layout with the balloon fields, up to and including
// dwInfoFlags. The shell accepts this size from every version that shows balloons, and the
// record carries nothing newer (no GUID, no balloon icon).
struct TNotifyIconDataA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  UINT uTimeout;  // uVersion shares this field; the tray icon never negotiates a version
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};

// 488 bytes in the 32-bit program. A 64-bit build pads the two handles to 8 bytes, which
// makes the same fields 504 bytes: that is the system's own size for this layout there, so
// cbSize always says sizeof(TNotifyIconDataA) and the shell reads it as this layout.
#if defined(_WIN64)
static_assert(sizeof(TNotifyIconDataA) == 504, "64-bit notify-icon record with balloon fields");
#else
static_assert(sizeof(TNotifyIconDataA) == 488, "notify-icon record with balloon fields");
#endif
// Field for field the system's record, cut before guidItem.
static_assert(sizeof(TNotifyIconDataA) == offsetof(NOTIFYICONDATAA, guidItem));
static_assert(offsetof(TNotifyIconDataA, hIcon) == offsetof(NOTIFYICONDATAA, hIcon));
static_assert(offsetof(TNotifyIconDataA, szTip) == offsetof(NOTIFYICONDATAA, szTip));
static_assert(offsetof(TNotifyIconDataA, szInfo) == offsetof(NOTIFYICONDATAA, szInfo));
static_assert(offsetof(TNotifyIconDataA, uTimeout) == offsetof(NOTIFYICONDATAA, uTimeout));
static_assert(offsetof(TNotifyIconDataA, szInfoTitle) == offsetof(NOTIFYICONDATAA, szInfoTitle));
static_assert(offsetof(TNotifyIconDataA, dwInfoFlags) == offsetof(NOTIFYICONDATAA, dwInfoFlags));

using TShellNotifyIconA = BOOL (*)(DWORD message, TNotifyIconDataA* data);

// Shell_NotifyIconA itself.
BOOL RealShellNotifyIconA(DWORD message, TNotifyIconDataA* data);

// The call every tray icon makes. RealShellNotifyIconA unless a test stands in for the shell.
extern TShellNotifyIconA ShellNotifyIconA;
