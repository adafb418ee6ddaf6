/*
 * Moves and tests files through Win32's ANSI calls.
 */
#include "movie/replaceFile.h"

#include <windows.h>

bool replaceFile(const std::string& from, const std::string& to)
{
    // With write-through the call returns only once the move has reached the disk.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool isRegularFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}
