#pragma once

// The program's name and version, shared by the window, the command line and the tests.
namespace AppInfo
{
inline constexpr const char* name = "Torvesk Wav Transfer";
inline constexpr const char* version = "4.0";
} // namespace AppInfo
