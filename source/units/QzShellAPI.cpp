/*
 * Forwards the tray icon's record, unchanged, to the shell's notification-area call.
 */
#include "QzShellAPI.h"

BOOL RealShellNotifyIconA(DWORD message, TNotifyIconDataA* data) {
  return Shell_NotifyIconA(message, reinterpret_cast<NOTIFYICONDATAA*>(data));
}

TShellNotifyIconA ShellNotifyIconA = &RealShellNotifyIconA;
