// The pictures the program draws itself: the settings window's navigation pictures and the
// password dialogs' button glyphs.
#pragma once

#include <windows.h>

// A 32 x 32 picture for a page of the settings window (0 single windows, 1 additional,
// 2 settings, 3 groups). The caller owns the icon.
HICON CreateNavigationIcon(int Page);

enum class TButtonGlyph { bgCheck, bgCross };

// An 18 x 18 glyph for an OK (green check mark) or Cancel (red cross) button; grey for the
// disabled state. The caller owns the icon.
HICON CreateButtonGlyph(TButtonGlyph Glyph, bool Disabled);
