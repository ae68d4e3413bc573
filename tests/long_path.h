// Folder paths of an exact length for the tests of long paths (components of at most 200
// bytes under a folder that exists), and the files found under a folder.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace longpath {

// `top` followed by "/ddd..." components until the path is `length` bytes long.
inline std::string deep(std::string top, size_t length) {
    while (top.size() < length) {
        size_t left = length - top.size();   // "/" and a name
        size_t n = left - 1 <= 200 ? left - 1 : left - 201 >= 2 ? 200 : 150;
        top += "/" + std::string(n, 'd');
    }
    return top;
}

// Makes the folder with its parents: true when it exists afterwards.
inline bool make(const std::string& path) {
    return system(("mkdir -p '" + path + "'").c_str()) == 0;
}

// Every plain file under a folder, by its path.
inline std::vector<std::string> files_under(const std::string& top) {
    std::vector<std::string> out;
    FILE* p = popen(("find '" + top + "' -type f").c_str(), "r");
    char line[8192];
    while (p && fgets(line, sizeof line, p)) {
        line[strcspn(line, "\n")] = 0;
        out.push_back(line);
    }
    if (p) pclose(p);
    return out;
}

} // namespace longpath
