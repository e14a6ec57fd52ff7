// Stand-ins for kestrin.dll that the program must cope with: one without STOPHOOKS
// (KESTRIN_STUB_NO_STOP), one whose GETHOOKRECPOINTER finds no block.
#include <windows.h>

#include "HookRecord.h"

extern "C" {

__declspec(dllexport) THookRecord* WINAPI GETHOOKRECPOINTER() { return nullptr; }
__declspec(dllexport) void WINAPI STARTHOOKS() {}
#ifndef KESTRIN_STUB_NO_STOP
__declspec(dllexport) void WINAPI STOPHOOKS() {}
#endif
}
