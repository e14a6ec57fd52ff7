// The pictures the program draws itself: the settings window's navigation pictures.
#pragma once

#include <windows.h>

// A 32 x 32 picture for a page of the settings window (0 single windows, 1 additional,
// 2 settings, 3 groups). The caller owns the icon.
HICON CreateNavigationIcon(int Page);
