// Shared by mutewatch.dll and the tests that load it.
#pragma once

// The mapping of one LONG: how many mute commands reached the watched thread's windows.
constexpr char MuteWatchMapping[] = "VelmoraTestMuteWatch";
