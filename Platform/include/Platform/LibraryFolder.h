#pragma once
// The folder of the program file or shared library that holds an address,
// as the dynamic loader names it with links resolved: where a library
// finds the programs installed beside it (the conversion module, the PDF
// reader), whatever the process's current folder or the path it was
// started by.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// The folder, with its final "/", of the file that holds `address` (a
// function or object of the caller's own library); "./" when the loader
// knows no file for it.
PLATFORM_EXPORT std::string LibraryFolderOf(const void* address);

} // namespace Platform
