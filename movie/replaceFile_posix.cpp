/*
 * Does both jobs with POSIX calls; a symbolic link is judged by what it leads to.
 */
#include "movie/replaceFile.h"

#include <cstdio>
#include <sys/stat.h>

bool replaceFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
